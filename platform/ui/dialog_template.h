// Dialog templates: a window's size, font and controls in dialog units, as
// a program's resources describe them. Plain data; thread-safe to share.
#pragma once

#include <string>
#include <vector>

namespace kv::ui {

enum class ControlKind { kStatic, kProgressBar };

struct ControlTemplate {
  int id;
  ControlKind kind;
  std::string text;  // UTF-8
  int x, y, cx, cy;  // dialog units
};

struct DialogTemplate {
  int x, y, cx, cy;     // dialog units
  std::string caption;  // UTF-8
  std::string font_face;
  int point_size;
  std::vector<ControlTemplate> controls;  // in template order
};

// Dialog units to pixels for a font whose average character is base_x
// pixels wide and base_y pixels high (4 horizontal units and 8 vertical
// units per character), rounded to nearest.
inline int DialogUnitsToPixelsX(int units, int base_x) { return (units * base_x + 2) / 4; }
inline int DialogUnitsToPixelsY(int units, int base_y) { return (units * base_y + 4) / 8; }

}  // namespace kv::ui
