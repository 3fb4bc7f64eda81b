#include "GrpcEcho.h"

#include <grpcpp/grpcpp.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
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

constexpr int kCallsAskedAhead = 64;

}  // namespace

int ServeEcho(int workers) {
    Echo::AsyncService service;
    grpc::ServerBuilder builder;
    int port = 0;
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
    std::fflush(stdout);
    std::vector<std::thread> threads;
    for (auto& q : queues)
        threads.emplace_back([&service, cq = q.get()] {
            // Calls asked for ahead on every queue, as gRPC's own benchmarks
            // serve: with one, arriving calls wait for a queue to ask again.
            for (int i = 0; i < kCallsAskedAhead; ++i) new Call(service, *cq);
            void* tag = nullptr;
            bool ok = false;
            while (cq->Next(&tag, &ok)) {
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
    grpc::ClientContext context;
    context.set_deadline(std::chrono::system_clock::now() + std::chrono::seconds(10));
    std::mutex m;
    std::condition_variable done;
    bool finished = false, ok = false;
    impl_->stub->async()->Say(&context, &impl_->request, &impl_->reply, [&](grpc::Status status) {
        std::lock_guard g(m);
        ok = status.ok();
        finished = true;
        done.notify_one();
    });
    std::unique_lock g(m);
    done.wait(g, [&] { return finished; });
    return ok && impl_->reply.data().size() == payload.size();
}

using Clock = std::chrono::steady_clock;

// One client's chain of calls in a window; each completion starts the next.
struct EchoLoad::Loop {
    EchoClient::Impl& client;
    const std::string& payload;
    const std::atomic<bool>& stop;
    std::mutex& m;
    std::condition_variable& finished;
    int& running;
    std::unique_ptr<grpc::ClientContext> context;
    Clock::time_point started;
    long calls = 0, failures = 0;
    std::vector<double> micros;
    Clock::time_point last;

    void Start() {
        context = std::make_unique<grpc::ClientContext>();
        client.request.set_data(payload);
        started = Clock::now();
        context->set_deadline(std::chrono::system_clock::now() + std::chrono::seconds(10));  // every wait below is bounded
        client.stub->async()->Say(context.get(), &client.request, &client.reply, [this](grpc::Status status) {
            last = Clock::now();
            ++calls;
            if (status.ok() && client.reply.data().size() == payload.size())
                micros.push_back(std::chrono::duration<double, std::micro>(last - started).count());
            else
                ++failures;
            if (!stop.load(std::memory_order_relaxed) && calls < 10'000'000) {
                Start();
                return;
            }
            std::lock_guard g(m);
            if (--running == 0) finished.notify_one();
        });
    }
};

EchoLoad::EchoLoad(int port, int clients, std::string payload) : payload_(std::move(payload)) {
    for (int i = 0; i < clients; ++i) {
        clients_.push_back(std::make_unique<EchoClient>(port));
        clients_.back()->Say(payload_);  // connects now, not in a window
    }
}

EchoLoad::~EchoLoad() = default;

EchoLoad::Window EchoLoad::Run(double seconds) {
    std::atomic<bool> stop{false};
    std::mutex m;
    std::condition_variable finished;
    int running = static_cast<int>(clients_.size());
    std::vector<std::unique_ptr<Loop>> loops;
    for (auto& c : clients_)
        loops.push_back(std::unique_ptr<Loop>(new Loop{*c->impl_, payload_, stop, m, finished, running, {}, {}, 0, 0, {}, {}}));
    const auto start = Clock::now();
    for (auto& l : loops) l->Start();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    stop = true;
    std::unique_lock g(m);
    // Each call ends by its deadline at the latest, and gRPC holds the loops till then.
    finished.wait(g, [&] { return running == 0; });
    Window w;
    Clock::time_point last = start;
    for (auto& l : loops) {
        w.calls += l->calls;
        w.failures += l->failures;
        w.micros.insert(w.micros.end(), l->micros.begin(), l->micros.end());
        last = std::max(last, l->last);
    }
    w.seconds = std::chrono::duration<double>(last - start).count();
    return w;
}

}  // namespace benchpeer
