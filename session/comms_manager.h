#pragma once
// Finding the Vorlaxent device and opening the device link to it. The address comes from the "ipAddress"
// setting when it holds one; else from discovery of "_vorlaxent._tcp" in "local" (the device on the computer's
// own network first); else the device's default address. The link port is 8382, or the port that discovery
// reported for a discovered device.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/foundation/mdns_exchange.h"
#include "platform/foundation/network_interfaces.h"

// The address the device has on the network it opens itself, where it is found when nothing else answers.
inline constexpr const char* kVorlaxentDefaultAddress = "192.168.73.1";

// How the device is reached. The application uses the defaults; tests replace parts so that nothing leaves
// the loopback interface.
struct CommsEnvironment {
    // Dials the device; returns a connected socket that is not yet the link (connectToServer makes it the link or
    // closes it), or -1. Default: linkDial.
    std::function<int(const char* hostName, uint16_t port)> dial;
    // The computer's interface addresses. Default: the system's list.
    std::function<std::vector<platform::NetworkInterfaceAddress>()> interfaces;
    // Where discovery sends its query, and the local address of its socket.
    std::vector<platform::MdnsEndpoint> discoveryTargets;
    std::string discoveryBindAddress;

    static CommsEnvironment defaults();
};

// Lets a change of the device link go ahead for the connection attempt that dials, or not: runs `change` and
// returns true while the attempt is still wanted, returns false without running it once it was given up. The
// caller decides this atomically with giving attempts up, so that a dial given up while it took its time neither
// closes nor replaces the link of the attempt that came after it.
using LinkChangeGate = std::function<bool(const std::function<void()>& change)>;

class CommsManager {
public:
    CommsManager() = delete;

    // Opens the link to the device (see the top of this file); true when the dialled socket became the link.
    // Blocks during discovery (up to about 7 s plus 2.5 s per device found): call it from a background queue. The
    // link open before is kept through discovery and closed as the dial begins; the new socket replaces it. Both
    // changes of the link pass `gate` (none: always allowed): an attempt given up before its dial closes nothing,
    // and one given up during its dial closes its own socket and answers false.
    static bool connectToServer(const LinkChangeGate& gate = nullptr);
    // The computer's own IPv4 address: the first, in the system's order, of an interface that is up and not the
    // loopback and that lies on one of the device's networks; failing that, the first of such interfaces at all;
    // empty when there is none. The flag has no effect.
    static std::string getIpAddress(bool flag);
    // The address prefixes of the device's own networks ("192.168.73.", "169.254.").
    static const std::vector<std::string>& deviceNetworkPrefixes();

    static CommsEnvironment environment();
    static void setEnvironment(CommsEnvironment environment);
    static void resetEnvironment();
};
