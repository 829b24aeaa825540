// Arbitrary bytes as the card ledger's file ("handles.dat.cards"). Whatever it holds, the cameras it leaves name
// only cards they hold, and written out again they read back the same. Its first part read as a ledger, and the lines
// of what changed from it to the whole appended, read back as the whole written anew.
#include <cstddef>
#include <cstdint>
#include <string>

#include "session/card_ledger_file.h"

namespace {

std::string normalised(const std::map<std::string, CardLedger::Camera>& cameras) {
    CardLedger ledger;
    ledger.replace(cameras);
    return formatCardLedger(ledger);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto cameras = parseCardLedger(data, size);
    for (const auto& [camera, c] : cameras) {
        if (c.current != 0 && !c.cards.count(c.current)) __builtin_trap();
        for (const auto& [id, card] : c.cards)
            for (const auto& [key, identity] : card.identities)
                if (!card.keys.count(key)) __builtin_trap();
    }
    const std::string bytes = normalised(cameras);
    if (normalised(parseCardLedger(bytes.data(), bytes.size())) != bytes) __builtin_trap();

    // The whole read back, with what changed since its first half, as the controller appends it after a look.
    const auto before = parseCardLedger(data, size / 2);
    std::string file = normalised(before);
    for (const auto& [camera, c] : cameras) {
        static const std::map<uint64_t, CardLedger::Card> kNone;
        const auto was = before.find(camera);
        file += formatCardChanges(camera, was == before.end() ? kNone : was->second.cards, c.cards);
        file += formatCameraState(camera, c, true);
    }
    if (normalised(parseCardLedger(file.data(), file.size())) != bytes) __builtin_trap();
    return 0;
}
