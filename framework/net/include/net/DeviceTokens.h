#pragma once
#include <memory>
#include <string>

namespace net {

// Where a desktop keeps the device tokens its logins are given, one per
// server list and operator. A login presents the one kept, so that the
// server throttles it by this desktop's own failures only (nobody guessing
// in the operator's name elsewhere locks it out), and keeps the new one the
// server gives in its place. The host keeps them in the user's settings;
// with no keeper installed a login presents none.
class DeviceTokenKeeper {
public:
    virtual ~DeviceTokenKeeper() = default;
    // The token kept, or empty.
    virtual std::string Find(const std::string& servers, const std::string& operatorCode) = 0;
    virtual void Keep(const std::string& servers, const std::string& operatorCode, const std::string& token) = 0;
};

// The keeper every login of this process uses (nullptr: none).
void SetDeviceTokenKeeper(std::shared_ptr<DeviceTokenKeeper> keeper);
std::shared_ptr<DeviceTokenKeeper> CurrentDeviceTokenKeeper();

}  // namespace net
