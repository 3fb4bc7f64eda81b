/*
 * Serves a unary echo over gRPC on the loopback address and calls it from a blocking client. Each
 * worker thread owns one completion queue and starts it with one Call. The address of a Call is
 * the tag of its events, so the thread that takes an event from the queue knows which object to
 * advance.
 */
#include "GrpcEcho.h"

#include <grpcpp/grpcpp.h>

#include <cstdio>
#include <thread>
#include <vector>

#include "echo.grpc.pb.h"

namespace benchpeer {
namespace {

// One call in flight on a completion queue: asked for, then answered.
class Call {
public:
    Call(Echo::AsyncService& service, grpc::ServerCompletionQueue& cq) : service_(service), cq_(cq), writer_(&context_) {
        // Both queue arguments are the same, so the arrival and the finished reply come back to
        // one thread and a Call needs no lock. It must live on the heap until its last event.
        service_.RequestSay(&context_, &request_, &writer_, &cq_, &cq_, this);
    }
    // Runs twice for a call that goes well: first when the request has arrived, then when the
    // reply is done and the object deletes itself.
    void Proceed() {
        if (answered_) {
            delete this;
            return;
        }
        // Without a successor the queue would answer one request and then wait for ever.
        new Call(service_, cq_);  // the next call on this queue
        reply_.set_data(request_.data());
        answered_ = true;
        writer_.Finish(reply_, grpc::Status::OK, this);
    }

private:
    Echo::AsyncService& service_;
    grpc::ServerCompletionQueue& cq_;
    grpc::ServerContext context_;
    Payload request_, reply_;
    grpc::ServerAsyncResponseWriter<Payload> writer_;
    bool answered_ = false;
};

}  // namespace

int ServeEcho(int workers) {
    Echo::AsyncService service;
    grpc::ServerBuilder builder;
    int port = 0;
    // Port 0 asks the system for a free one, which is filled in by BuildAndStart; it stays 0 when
    // binding fails.
    builder.AddListeningPort("127.0.0.1:0", grpc::InsecureServerCredentials(), &port);
    builder.RegisterService(&service);
    std::vector<std::unique_ptr<grpc::ServerCompletionQueue>> queues;
    for (int i = 0; i < workers; ++i) queues.push_back(builder.AddCompletionQueue());
    std::unique_ptr<grpc::Server> server = builder.BuildAndStart();
    if (!server || port == 0) {
        std::fprintf(stderr, "grpc: não foi possível escutar\n");
        return 1;
    }
    std::printf("listening on 127.0.0.1:%d\n", port);
    // A pipe is fully buffered, and the parent process waits for this line to learn the port.
    std::fflush(stdout);
    std::vector<std::thread> threads;
    for (auto& q : queues)
        threads.emplace_back([&service, cq = q.get()] {
            new Call(service, *cq);
            void* tag = nullptr;
            bool ok = false;
            while (cq->Next(&tag, &ok)) {
                // When ok is false the operation did not go through and this tag gets no further
                // event, so the Call ends here.
                if (ok) static_cast<Call*>(tag)->Proceed();
                else delete static_cast<Call*>(tag);
            }
        });
    for (auto& t : threads) t.join();  // until the process is stopped
    return 0;
}

struct EchoClient::Impl {
    std::unique_ptr<Echo::Stub> stub;
    // Reused from call to call without a lock, so one client must not be used by two threads at
    // once.
    Payload request, reply;
};

EchoClient::EchoClient(int port) : impl_(std::make_unique<Impl>()) {
    grpc::ChannelArguments args;
    // Channels with the same target and arguments otherwise share a connection within a process.
    args.SetInt(GRPC_ARG_USE_LOCAL_SUBCHANNEL_POOL, 1);  // a connection of its own
    auto channel = grpc::CreateCustomChannel("127.0.0.1:" + std::to_string(port), grpc::InsecureChannelCredentials(), args);
    impl_->stub = Echo::NewStub(channel);
}

EchoClient::~EchoClient() = default;

bool EchoClient::Say(const std::string& payload) {
    impl_->request.set_data(payload);
    // gRPC requires a new context for each call.
    grpc::ClientContext context;
    // Only the length of the answer is compared, not its bytes.
    return impl_->stub->Say(&context, impl_->request, &impl_->reply).ok() && impl_->reply.data().size() == payload.size();
}

}  // namespace benchpeer
