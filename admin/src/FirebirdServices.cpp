#include "FirebirdServices.h"

#include <ibase.h>

#include <algorithm>
#include <cstring>


namespace admin {
namespace {

static_assert(sizeof(isc_svc_handle) <= sizeof(std::uintptr_t));

// Parameter blocks: a tag, then the value's length (1 byte when attaching,
// 2 when starting an action) and the value; numbers are 4 bytes. All little
// endian.
void AddText(std::string& block, char tag, const std::string& value, int lengthBytes) {
    const std::size_t limit = lengthBytes == 1 ? 255 : 65535;
    if (value.size() > limit) throw rtl::Exception("Valor longo demais para o servidor Firebird: " + value + ".");
    block += tag;
    for (int i = 0; i < lengthBytes; ++i) block += static_cast<char>((value.size() >> (8 * i)) & 0xFF);
    block += value;
}

void AddNumber(std::string& block, char tag, std::uint32_t value) {
    block += tag;
    for (int i = 0; i < 4; ++i) block += static_cast<char>((value >> (8 * i)) & 0xFF);
}

std::size_t Read16(const char* p) {
    return static_cast<unsigned char>(p[0]) | (static_cast<std::size_t>(static_cast<unsigned char>(p[1])) << 8);
}

std::size_t Read32(const char* p) { return Read16(p) | (Read16(p + 2) << 16); }

std::string StatusText(const ISC_STATUS* status) {
    std::string text;
    char line[512];
    const ISC_STATUS* p = status;
    while (fb_interpret(line, sizeof line, &p)) text += (text.empty() ? "" : "; ") + std::string(line);
    return text;
}

// What the buffer's size field can say.
constexpr std::size_t kBufferBytes = 60'000;

}  // namespace

bool EServiceError::Has(long iscCode) const {
    return std::find(status_.codes.begin(), status_.codes.end(), iscCode) != status_.codes.end();
}

FirebirdServices::FirebirdServices(const sql::ConnectionSettings& settings)
    : status_(ISC_STATUS_LENGTH), buffer_(kBufferBytes) {
    std::string attach{static_cast<char>(isc_spb_version), static_cast<char>(isc_spb_current_version)};
    AddText(attach, isc_spb_user_name, settings.user.toStdString(), 1);
    AddText(attach, isc_spb_password, settings.password.toStdString(), 1);
    const std::string name =
        (settings.host.isEmpty() ? std::string() : settings.host.toStdString() + "/" + std::to_string(settings.port) + ":") +
        "service_mgr";
    isc_svc_handle handle = 0;
    if (isc_service_attach(status_.data(), static_cast<unsigned short>(name.size()), name.c_str(), &handle,
                           static_cast<unsigned short>(attach.size()), attach.data()) != 0)
        Fail();
    handle_ = static_cast<std::uintptr_t>(handle);
}

FirebirdServices::~FirebirdServices() {
    isc_svc_handle handle = static_cast<isc_svc_handle>(handle_);
    if (handle) isc_service_detach(status_.data(), &handle);
}

void FirebirdServices::Fail() {
    throw EServiceError(StatusText(status_.data()), sql::ReadFirebirdStatus(status_.data()));
}

void FirebirdServices::Start(const std::string& request) {
    isc_svc_handle handle = static_cast<isc_svc_handle>(handle_);
    if (isc_service_start(status_.data(), &handle, nullptr, static_cast<unsigned short>(request.size()),
                          request.data()) != 0)
        Fail();
}

const char* FirebirdServices::Query(const std::string& send, const std::string& items) {
    isc_svc_handle handle = static_cast<isc_svc_handle>(handle_);
    if (isc_service_query(status_.data(), &handle, nullptr, static_cast<unsigned short>(send.size()), send.data(),
                          static_cast<unsigned short>(items.size()), items.data(),
                          static_cast<unsigned short>(buffer_.size()), buffer_.data()) != 0)
        Fail();
    return buffer_.data();
}

void FirebirdServices::Backup(const std::string& database, const std::function<void(const char*, std::size_t)>& sink) {
    std::string request{static_cast<char>(isc_action_svc_backup)};
    AddText(request, isc_spb_dbname, database, 2);
    AddText(request, isc_spb_bkp_file, "stdout", 2);  // streamed to us
    Start(request);
    const std::string items{static_cast<char>(isc_info_svc_to_eof)};
    for (;;) {
        const char* p = Query({}, items);
        if (*p != isc_info_svc_to_eof) throw rtl::Exception("Resposta inesperada do servidor Firebird à cópia.");
        const std::size_t size = Read16(p + 1);
        sink(p + 3, size);
        if (size == 0 && p[3] == isc_info_end) return;
    }
}

void FirebirdServices::Restore(const std::string& database,
                               const std::function<std::size_t(char*, std::size_t)>& source) {
    std::string request{static_cast<char>(isc_action_svc_restore)};
    AddText(request, isc_spb_dbname, database, 2);
    AddText(request, isc_spb_bkp_file, "stdin", 2);  // fed by us
    AddNumber(request, isc_spb_options, isc_spb_res_replace);
    Start(request);
    const std::string items{static_cast<char>(isc_info_svc_line), static_cast<char>(isc_info_svc_stdin)};
    std::vector<char> chunk;
    std::size_t asked = 0;
    for (;;) {
        std::string send;
        if (asked > 0) {
            chunk.resize(std::min(asked, kBufferBytes - 8));
            const std::size_t n = source(chunk.data(), chunk.size());
            send += static_cast<char>(isc_info_svc_line);
            send += static_cast<char>(n & 0xFF);
            send += static_cast<char>((n >> 8) & 0xFF);
            send.append(chunk.data(), n);
        }
        const char* p = Query(send, items);
        asked = 0;
        bool busy = false;
        for (bool more = true; more;) {
            switch (*p++) {
            case isc_info_svc_line: {
                const std::size_t size = Read16(p);
                busy = busy || size > 0;
                p += 2 + size;
                break;
            }
            case isc_info_svc_stdin:
                asked = Read32(p);
                p += 4;
                break;
            case isc_info_data_not_ready:
            case isc_info_truncated: busy = true; break;
            case isc_info_end: more = false; break;
            default: throw rtl::Exception("Resposta inesperada do servidor Firebird à restauração.");
            }
        }
        if (asked == 0 && !busy) return;
    }
}

FirebirdServices::Validation FirebirdServices::Validate(const std::string& database) {
    std::string request{static_cast<char>(isc_action_svc_validate)};
    AddText(request, isc_spb_dbname, database, 2);
    Start(request);
    const std::string items{static_cast<char>(isc_info_svc_line)};
    Validation found;
    // Its only report is text. A table it could not lock (a transaction
    // writing to it) is "Acquire relation lock failed", then counted as
    // "NAME : 1 ERRORS found" like a damaged one.
    bool lockFailed = false;
    for (;;) {
        const char* p = Query({}, items);
        if (*p != isc_info_svc_line) throw rtl::Exception("Resposta inesperada do servidor Firebird à validação.");
        const std::size_t size = Read16(p + 1);
        if (size == 0) return found;
        const std::string line(p + 3, size);
        if (line.find("lock failed") != std::string::npos) lockFailed = true;
        if (line.find(" ERRORS found") != std::string::npos) {
            (lockFailed ? found.skipped : found.errors).push_back(line);
            lockFailed = false;
        }
    }
}

}  // namespace admin
