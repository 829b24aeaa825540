#include "session/session_offer_answers.h"

#include <algorithm>

void SessionOfferAnswers::answered(const std::string& camera, uint64_t connection, Answer answer,
                                   std::optional<uint64_t> card) {
  // A later answer in the same connection takes the place of one still waiting for the card.
  std::erase_if(mAwaitingCard, [&](const AwaitingCard& a) { return a.camera == camera && a.connection == connection; });
  if (card) mHeld[{camera, *card}] = answer;
  else mAwaitingCard.push_back({camera, connection, answer});
}

void SessionOfferAnswers::cardFound(const std::string& camera, uint64_t connection, uint64_t card) {
  std::vector<AwaitingCard> still;
  for (const AwaitingCard& a : mAwaitingCard) {
    if (a.camera == camera && a.connection == connection) mHeld[{camera, card}] = a.answer;
    // Of a connection that ended before its look found the card: which card it was given for is not known.
    else if (a.connection > connection) still.push_back(a);
  }
  mAwaitingCard = std::move(still);
}

std::optional<SessionOfferAnswers::Answer> SessionOfferAnswers::answerFor(const std::string& camera, uint64_t card) const {
  const auto it = mHeld.find({camera, card});
  if (it == mHeld.end()) return std::nullopt;
  return it->second;
}

bool SessionOfferAnswers::answeredFor(const std::string& camera) const {
  const auto it = mHeld.lower_bound({camera, 0});
  return it != mHeld.end() && it->first.first == camera;
}

std::optional<SessionOfferAnswers::Answer> SessionOfferAnswers::takeAnsweredWhileAway(const std::string& camera) {
  std::optional<Answer> answer;
  if (mWhileAway && mWhileAway->first == camera) answer = mWhileAway->second;
  mWhileAway.reset();
  return answer;
}

bool SessionOfferAnswers::checkAwaitedCardIn(uint64_t connection) {
  if (connection == 0 || mCheckAwaitsCardIn != connection) return false;
  mCheckAwaitsCardIn = 0;
  return true;
}

void SessionOfferAnswers::withdraw() {
  mWhileAway.reset();
  mCheckAwaitsCardIn = 0;
}
