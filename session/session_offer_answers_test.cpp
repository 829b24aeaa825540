// The run's answers to the offer of the stored session: each holds for the camera and the card its connection's look
// found, and for none when that connection ended before its look found a card.
#include "session/session_offer_answers.h"

#include <gtest/gtest.h>

// A namespace of its own: a program's test files are compiled together, several into one unit.
namespace offer_answers {

using Answer = SessionOfferAnswers::Answer;

TEST(SessionOfferAnswersTest, AnAnswerHoldsForItsCameraAndTheCardItsConnectionFound) {
  SessionOfferAnswers answers;
  EXPECT_FALSE(answers.answeredFor("A"));
  // Given once the card was known.
  answers.answered("A", 2, Answer::Cancel, 5);
  EXPECT_EQ(answers.answerFor("A", 5), Answer::Cancel);
  EXPECT_EQ(answers.answerFor("A", 6), std::nullopt) << "another card";
  EXPECT_EQ(answers.answerFor("B", 5), std::nullopt) << "another camera";
  EXPECT_TRUE(answers.answeredFor("A"));
  EXPECT_FALSE(answers.answeredFor("B"));
  EXPECT_FALSE(answers.answeredFor("")) << "a camera that tells no serial number is another";

  // Given before the card was known: it holds once that connection's look finds it, not before.
  answers.answered("B", 3, Answer::Load, std::nullopt);
  EXPECT_FALSE(answers.answeredFor("B"));
  answers.cardFound("B", 3, 9);
  EXPECT_EQ(answers.answerFor("B", 9), Answer::Load);

  // A later answer for the same camera and card takes the place of the earlier one.
  answers.answered("A", 4, Answer::Load, 5);
  EXPECT_EQ(answers.answerFor("A", 5), Answer::Load);
}

TEST(SessionOfferAnswersTest, AnAnswerWhoseConnectionEndedBeforeItsCardWasFoundHoldsForNoCard) {
  SessionOfferAnswers answers;
  answers.answered("A", 3, Answer::Load, std::nullopt);
  // The next connection's look finds a card: which card the answer was given for is not known.
  answers.cardFound("A", 4, 7);
  EXPECT_EQ(answers.answerFor("A", 7), std::nullopt);
  EXPECT_FALSE(answers.answeredFor("A"));
  answers.cardFound("A", 3, 7);
  EXPECT_FALSE(answers.answeredFor("A")) << "a look of the ended connection that ends late binds nothing";

  // Answered twice in one connection before its card was found: the last answer holds.
  answers.answered("A", 5, Answer::Load, std::nullopt);
  answers.answered("A", 5, Answer::Cancel, std::nullopt);
  answers.cardFound("A", 5, 8);
  EXPECT_EQ(answers.answerFor("A", 8), Answer::Cancel);
}

// An answer given while the link was down waits for the next check of its camera only; a check that waits for its
// connection's card is told once, by that connection's card alone; a withdrawn offer leaves neither waiting.
TEST(SessionOfferAnswersTest, WhatWaitsForTheNextCheckOrForTheCardIsTakenOnceByItsOwn) {
  SessionOfferAnswers answers;
  answers.answeredWhileAway("A", Answer::Load);
  EXPECT_EQ(answers.takeAnsweredWhileAway("B"), std::nullopt) << "another camera's check";
  EXPECT_EQ(answers.takeAnsweredWhileAway("A"), std::nullopt) << "dropped by the other camera's check";
  answers.answeredWhileAway("A", Answer::Cancel);
  EXPECT_EQ(answers.takeAnsweredWhileAway("A"), Answer::Cancel);
  EXPECT_EQ(answers.takeAnsweredWhileAway("A"), std::nullopt) << "taken once";

  answers.checkAwaitsCardIn(4);
  EXPECT_FALSE(answers.checkAwaitedCardIn(3)) << "an earlier connection's look";
  EXPECT_TRUE(answers.checkAwaitedCardIn(4));
  EXPECT_FALSE(answers.checkAwaitedCardIn(4)) << "told once";
  answers.checkAwaitsCardIn(0);
  EXPECT_FALSE(answers.checkAwaitedCardIn(0)) << "no check waits";

  answers.checkAwaitsCardIn(5);
  answers.answeredWhileAway("A", Answer::Load);
  answers.withdraw();
  EXPECT_FALSE(answers.checkAwaitedCardIn(5));
  EXPECT_EQ(answers.takeAnsweredWhileAway("A"), std::nullopt);
}

}  // namespace offer_answers
