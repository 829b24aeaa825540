#pragma once
// What the user answered this run to the offer of the stored session ("Load Session"), per camera (its serial
// number) and card (the card ledger's number for it): asked once for each, the answer holds for the run's reconnects
// to them, so that a link that drops again and again does not put the question up at every reconnect. In memory
// only: the next run asks again.
//
// An answer is given in a connection, before that connection's look at the card may have told which card is in the
// body: it holds for the card that look finds, and for none when the connection ended before it found one (nothing
// tells then which card it was given for, and the next connection asks again).
//
// Plain values, not thread-safe: the session controller holds them under its monitor.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class SessionOfferAnswers {
 public:
  // Load Session, or Cancel (the stored session forgotten, a new one begun).
  enum class Answer { Load, Cancel };

  // The answer given in `connection`, with the card that connection's look found (none: not found yet).
  void answered(const std::string& camera, uint64_t connection, Answer answer, std::optional<uint64_t> card);
  // The look of `connection` found `card` in the body of `camera`: an answer given in that connection holds for it.
  // Answers of earlier connections still waiting for their card hold for none.
  void cardFound(const std::string& camera, uint64_t connection, uint64_t card);

  // The answer that holds for this camera and card.
  std::optional<Answer> answerFor(const std::string& camera, uint64_t card) const;
  // Whether an answer holds for any card of this camera (then the card in the body decides whether it is asked).
  bool answeredFor(const std::string& camera) const;

  // An answer given while no connection of its camera was checked (the link down): the next check of that camera
  // applies it. One offer is up at a time, so one such answer waits at most.
  void answeredWhileAway(const std::string& camera, Answer answer) { mWhileAway.emplace(camera, answer); }
  // The answer given while away, for this camera's check (taken: another camera's is dropped with it).
  std::optional<Answer> takeAnsweredWhileAway(const std::string& camera);
  // The check of `connection` waits for that connection's look to tell which card is in the body (0: none waits).
  void checkAwaitsCardIn(uint64_t connection) { mCheckAwaitsCardIn = connection; }
  // Whether the check of `connection` waited for its card; it waits no more (the card was found, see cardFound).
  bool checkAwaitedCardIn(uint64_t connection);
  // The offer withdrawn: no answer given while away, no check waiting for its card.
  void withdraw();

 private:
  std::map<std::pair<std::string, uint64_t>, Answer> mHeld;
  struct AwaitingCard {
    std::string camera;
    uint64_t connection = 0;
    Answer answer = Answer::Load;
  };
  std::vector<AwaitingCard> mAwaitingCard;
  std::optional<std::pair<std::string, Answer>> mWhileAway;
  uint64_t mCheckAwaitsCardIn = 0;
};
