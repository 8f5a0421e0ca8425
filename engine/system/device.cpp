#include "engine/system/device.hpp"

namespace engine {

DeviceProfile defaultDeviceProfile() {
    DeviceProfile p;
    p.appVersion = QUILLOW_VERSION;
    p.deviceId = "simulator";
    return p;
}

DeviceProfileResult loadDeviceProfile(const std::string& name, const std::filesystem::path& devicesDir) {
    return {std::nullopt, (devicesDir.filename() / (name + ".json")).string() + ": not readable yet"};
}

DeviceProfileResult parseDeviceProfile(std::string_view, const std::string&, const std::string& fileLabel) {
    return {std::nullopt, fileLabel + ": not readable yet"};
}

}  // namespace engine
