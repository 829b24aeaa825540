// Arbitrary bytes as the log of images still owed ("handles.dat.wanted"). Whatever it holds, the list it leaves
// has each entry once and only usable names, and that list written as a log reads back the same; an identity is
// kept only for an entry in the list.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>

#include "session/images_wanted_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const SessionFileContents wanted = parseImagesWanted(data, size);
    if (std::set<uint32_t>(wanted.handles.begin(), wanted.handles.end()).size() != wanted.handles.size())
        __builtin_trap();
    if (std::set<std::string>(wanted.fileNames.begin(), wanted.fileNames.end()).size() != wanted.fileNames.size())
        __builtin_trap();
    std::string log;
    for (uint32_t h : wanted.handles) log += "+" + sessionJournalEntry(h) + "\n";
    for (const std::string& n : wanted.fileNames) {
        const std::string entry = sessionJournalEntry(n);
        if (entry.empty()) __builtin_trap();  // a name no log line could have held
        log += "+" + entry + "\n";
    }
    if (!(parseImagesWanted(log.data(), log.size()) == wanted)) __builtin_trap();
    // What identifies a picture stands for an entry its camera owes, and for nothing else.
    for (const auto& [camera, owed] : parseOwedByCamera(data, size)) {
        for (const auto& [handle, identity] : owed.handleIdentities)
            if (std::find(owed.handles.begin(), owed.handles.end(), handle) == owed.handles.end()) __builtin_trap();
        for (const auto& [name, identity] : owed.nameIdentities)
            if (std::find(owed.fileNames.begin(), owed.fileNames.end(), name) == owed.fileNames.end())
                __builtin_trap();
    }
    return 0;
}
