#pragma once
// A look over a window or panel for what a user would see as broken layout, on any window system:
//
//   for (const std::string& problem : guitest::layoutProblems(panel->view())) ADD_FAILURE() << problem;
//
// - Two visible leaf widgets (widgets without visible children, and Qt's compound controls taken whole) must not
//   overlap. An overlay drawn over the panel by design (layoutOverlayNames(), and every progress overlay) may cover
//   other widgets, but only wholly: one that cuts through a widget leaves half a control showing and the other half
//   veiled.
// - Each leaf lies inside its window.
// - The text of a label or button fits its width in the widget's own font (a wrapping label: its height).
// - A scroll view shows no control of its document cut by its top edge (a row half hidden under the title above
//   a list), and the chosen one (a flat button that is on) wholly.
// - windowPlacementProblems: the window (with its frame, where a window manager drew one) lies inside the
//   screen's available geometry, its title bar included.
#include <QRect>
#include <QString>
#include <QWidget>
#include <string>
#include <vector>

namespace guitest {

// The problems found under `root` (empty when none): one line each, naming the widgets by object name.
std::vector<std::string> layoutProblems(QWidget* root);

// The problems of a top-level window's place on its screen.
std::vector<std::string> windowPlacementProblems(QWidget* window);

// The object names of the overlays drawn over a panel by design (see layout_check.cpp for why each one is).
const std::vector<QString>& layoutOverlayNames();

}  // namespace guitest
