// A look at the card that finds nothing new, as the session controller takes it under its session lock: the camera's
// part of the ledger taken out for the look, and once the look ended, its changes taken back, the cards past keeping
// forgotten and what changed appended to the ledger file. The figure is the time under the lock with a ledger of ten
// full cards (5,000 pictures each) against the same with a ledger of one such card, measured in the same run,
// interleaved round by round (the median of each): the ratio. Beside it, the ledger file's size with the ten cards,
// and what writing that file whole at each look (as each look did before it appended what changed) costs.
// The look itself (its reads of the device) runs outside the lock and is not counted.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "session/card_ledger.h"
#include "session/card_ledger_file.h"

namespace {

constexpr int64_t kNow = 1'800'000'000;
constexpr uint32_t kPicturesPerCard = 5000;
const std::string kCamera = "BENCH0001";

PtpObjectInfoStruct picture(uint32_t card, uint32_t n) {
  PtpObjectInfoStruct r{};
  r.objectId = n;
  const std::string name = "IMG_" + std::to_string(10000 + n).substr(1) + ".JPG";
  std::memcpy(r.fileName, name.data(), name.size());
  r.objectCompressedSize = 4'000'000 + card * 7919 + n;
  r.captureDate = uint64_t(kNow - 86400 * 30 + card * 3600 + n);
  r.contentMark = card * 100000 + n + 1;
  return r;
}

// A body's card as the look reads it.
struct Card {
  uint32_t number = 0;
  std::vector<CardLedger::Key> listing;
  CardLedger::Reader reader() const {
    return [this](const CardLedger::Key& key, bool, PtpObjectInfoStruct* out) {
      *out = picture(number, CardLedger::recordOf(key).objectId);
      return CardLedger::ReadResult::Ok;
    };
  }
};

Card fullCard(uint32_t number) {
  Card card;
  card.number = number;
  for (uint32_t n = 1; n <= kPicturesPerCard; ++n) card.listing.push_back("#" + std::to_string(n));
  return card;
}

// A ledger that met `cards` full cards in one body (each put in, found and read whole), its file written whole.
struct Ledger {
  CardLedger ledger;
  std::unique_ptr<CardLedgerFile> file;
  Card inBody;

  Ledger(int cards, const std::string& path) {
    std::remove(path.c_str());
    file = std::make_unique<CardLedgerFile>(path);
    ledger.noteSessionOpen(kCamera, kNow);
    ledger.noteClockOffset(kCamera, 0);
    for (int i = 1; i <= cards; ++i) {
      inBody = fullCard(uint32_t(i));
      CardLedger::LookInput input;
      input.listing = inBody.listing;
      input.now = kNow + i;
      ledger.look(kCamera, input, inBody.reader());
      // Each picture read once (shown, or fetched): the ledger knows what it is.
      CardLedger::Card& held = ledger.cameraToLearn(kCamera)->cards.at(ledger.currentCard(kCamera));
      for (uint32_t n = 1; n <= kPicturesPerCard; ++n)
        held.identities["#" + std::to_string(n)] = CardLedger::identityOf(picture(uint32_t(i), n));
    }
    file->rewrite(ledger);
  }

  // One look with nothing new; returns the seconds spent as under the session lock.
  double look(int64_t now) {
    const auto start = std::chrono::steady_clock::now();
    CardLedger part = ledger.extract(kCamera, true);
    const CardLedger::Camera before = CardLedger::stateOf(*part.camera(kCamera));
    double locked = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    CardLedger::LookInput input;
    input.listing = inBody.listing;
    input.now = now;
    const CardLedger::LookResult result = part.look(kCamera, input, inBody.reader());
    if (!result.complete || result.needsAllCards || !result.tethered.empty() || !result.missed.empty()) std::abort();

    const auto again = std::chrono::steady_clock::now();
    const CardLedger::Camera* was = ledger.camera(kCamera);
    std::string lines = formatCardChanges(kCamera, was->cards, part.camera(kCamera)->cards, part.partial());
    const auto joinedBefore = was->joinedSinceLook;
    ledger.takeLook(kCamera, std::move(part), before);
    lines += formatForgotten(ledger.forgetOldCards(now, nullptr));
    const CardLedger::Camera* after = ledger.camera(kCamera);
    lines += formatCameraState(kCamera, *after, after->joinedSinceLook != joinedBefore);
    if (!file->note(lines) || file->needsRewrite()) file->rewrite(ledger);
    locked += std::chrono::duration<double>(std::chrono::steady_clock::now() - again).count();
    return locked;
  }
};

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

void BM_LookWithNothingNewUnderTheLock(benchmark::State& state) {
  const std::string folder = std::filesystem::temp_directory_path() / "card_ledger_bench";
  std::filesystem::create_directories(folder);
  Ledger one(1, folder + "/one.cards");
  Ledger ten(10, folder + "/ten.cards");
  const size_t tenBytes = std::filesystem::file_size(folder + "/ten.cards");
  std::vector<double> oneTimes, tenTimes, rewriteTimes;
  int64_t now = kNow + 100;
  for (auto _ : state) {
    ++now;
    oneTimes.push_back(one.look(now));
    tenTimes.push_back(ten.look(now));
    // The ledger written whole, as each look wrote it before.
    const auto start = std::chrono::steady_clock::now();
    CardLedgerFile whole(folder + "/whole.cards");
    whole.rewrite(ten.ledger);
    rewriteTimes.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    state.SetIterationTime(tenTimes.back());
  }
  const double a = median(oneTimes), b = median(tenTimes), w = median(rewriteTimes);
  state.counters["one_card_us"] = a * 1e6;
  state.counters["ten_cards_us"] = b * 1e6;
  state.counters["ratio_ten_to_one"] = b / a;
  state.counters["ten_cards_file_KB"] = double(tenBytes) / 1024.0;
  state.counters["whole_rewrite_ten_cards_us"] = w * 1e6;
  std::filesystem::remove_all(folder);
}

}  // namespace

BENCHMARK(BM_LookWithNothingNewUnderTheLock)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(30);

BENCHMARK_MAIN();
