#pragma once
// The question the program asks before it quits while pictures are owed: how many are not saved yet, and what
// becomes of them. The next connection of their camera fetches only what the log of owed pictures holds: a picture
// the log could not take, or whose name the save folder cannot take, is said to stay on the camera's card, never
// promised for next time. Quit (the default button, and Return) quits; Cancel (and its close box, and Escape) goes
// back to the windows, to make room first.
#include <functional>
#include <string>

#include "session/camera_controller.h"

// What the question says; empty when nothing is owed (the program quits without asking).
std::string quitQuestionText(const CameraController::OwedImages& owed);

// Asks it application-modal, above every window, panel and popover; `answered` gets true for Quit. Main thread.
void askQuitQuestion(const std::string& text, std::function<void(bool quit)> answered);
