// Arbitrary bytes as the card ledger's file ("handles.dat.cards"). Whatever it holds, the cameras it leaves name
// only cards they hold, and written out again they read back the same.
#include <cstddef>
#include <cstdint>
#include <string>

#include "session/card_ledger_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto cameras = parseCardLedger(data, size);
    for (const auto& [camera, c] : cameras) {
        if (c.current != 0 && !c.cards.count(c.current)) __builtin_trap();
        for (const auto& [id, card] : c.cards)
            for (const auto& [key, identity] : card.identities)
                if (!card.keys.count(key)) __builtin_trap();
    }
    CardLedger ledger;
    ledger.replace(cameras);
    const std::string bytes = formatCardLedger(ledger);
    CardLedger again;
    again.replace(parseCardLedger(bytes.data(), bytes.size()));
    if (formatCardLedger(again) != bytes) __builtin_trap();
    return 0;
}
