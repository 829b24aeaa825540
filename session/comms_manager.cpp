#include "session/comms_manager.h"

#include <unistd.h>

#include <mutex>
#include <string>
#include <utility>

#include "engine/link/link.h"
#include "platform/foundation/user_defaults.h"
#include "session/network_service_manager.h"

namespace {

struct EnvironmentState {
    std::mutex mutex;
    CommsEnvironment environment = CommsEnvironment::defaults();
};

EnvironmentState& environmentState() {
    static EnvironmentState s;
    return s;
}

std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// "host" or "host:port" (a device behind a forwarded port, a stand-in on another port): the host and the port to
// dial. An address with more colons (IPv6) or a port that is not a number from 1 to 65535 is taken whole.
std::pair<std::string, uint16_t> hostAndPort(const std::string& setting) {
    const auto colon = setting.find(':');
    if (colon == std::string::npos || setting.find(':', colon + 1) != std::string::npos) return {setting, kLinkDefaultPort};
    const std::string digits = setting.substr(colon + 1);
    if (digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos)
        return {setting, kLinkDefaultPort};
    const unsigned long port = std::stoul(digits);
    if (port == 0 || port > 65535) return {setting, kLinkDefaultPort};
    return {setting.substr(0, colon), uint16_t(port)};
}

}  // namespace

CommsEnvironment CommsEnvironment::defaults() {
    CommsEnvironment e;
    e.dial = [](const char* hostName, uint16_t port) { return linkDial(hostName, port); };
    e.interfaces = platform::networkInterfaceAddresses;
    e.discoveryTargets = {{platform::kMdnsGroupAddress, platform::kMdnsPort}};
    e.discoveryBindAddress = "0.0.0.0";
    return e;
}

CommsEnvironment CommsManager::environment() {
    std::lock_guard<std::mutex> lock(environmentState().mutex);
    return environmentState().environment;
}

void CommsManager::setEnvironment(CommsEnvironment environment) {
    const CommsEnvironment d = CommsEnvironment::defaults();
    if (!environment.dial) environment.dial = d.dial;
    if (!environment.interfaces) environment.interfaces = d.interfaces;
    if (environment.discoveryTargets.empty()) environment.discoveryTargets = d.discoveryTargets;
    if (environment.discoveryBindAddress.empty()) environment.discoveryBindAddress = d.discoveryBindAddress;
    std::lock_guard<std::mutex> lock(environmentState().mutex);
    environmentState().environment = std::move(environment);
}

void CommsManager::resetEnvironment() { setEnvironment({}); }

const std::vector<std::string>& CommsManager::deviceNetworkPrefixes() {
    // The network of the device's own access point, and link-local addresses (a cable straight to the device).
    static const std::vector<std::string> prefixes{"192.168.73.", "169.254."};
    return prefixes;
}

std::string CommsManager::getIpAddress(bool flag) {
    (void)flag;
    std::string first;
    for (const platform::NetworkInterfaceAddress& i : environment().interfaces()) {
        // The loopback and interfaces that are down say nothing about the network the device is on.
        if (!i.up || i.loopback || i.address.empty()) continue;
        for (const std::string& prefix : deviceNetworkPrefixes())
            if (i.address.starts_with(prefix)) return i.address;
        if (first.empty()) first = i.address;
    }
    return first;
}

bool CommsManager::connectToServer(const LinkChangeGate& gate) {
    const CommsEnvironment env = environment();
    const auto openLink = [&env, &gate](const std::string& host, uint16_t port) {
        const auto changeLink = [&gate](const std::function<void()>& change) {
            if (gate) return gate(change);
            change();
            return true;
        };
        // The link open now goes as the dial begins; an attempt given up meanwhile leaves it to the newer one.
        if (!changeLink([] { linkDisconnect(); })) return false;
        const int socket = env.dial(host.c_str(), port);
        if (socket < 0) return false;
        bool adopted = false;
        if (changeLink([&adopted, socket] { adopted = linkAdoptConnectedSocket(socket) >= 0; })) return adopted;
        ::close(socket);  // given up while it dialled: the device sees this connection end, and the link is untouched
        return false;
    };

    const std::string setting = trimmed(platform::UserDefaults::standardUserDefaults().stringForKey("ipAddress"));
    if (!setting.empty()) {
        const auto [host, port] = hostAndPort(setting);
        return openLink(host, port);
    }

    const std::vector<VorlaxentAddress> found = NetworkServiceManager::create()->blockForVorlaxentAddress(false);
    for (const VorlaxentAddress& device : found)
        if (!device.ipAddress.empty() && device.port != 0) return openLink(device.ipAddress, device.port);

    return openLink(kVorlaxentDefaultAddress, kLinkDefaultPort);
}
