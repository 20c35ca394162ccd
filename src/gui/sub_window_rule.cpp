/*
 * Keeps an age for each managed window and decides from it what show must hide. show ages the
 * others and hide closes the gap a window leaves. A window outside the set can be shown and hidden
 * too, but gets no age.
 */
#include "gui/sub_window_rule.h"

#include <algorithm>

namespace ondalyre {

SubWindowRule::SubWindowRule(int limit) : limit_(std::clamp(limit, 1, 10)) {}

void SubWindowRule::manage(QWidget* window) { set_.push_back({window, 0}); }

void SubWindowRule::set_limit(int limit) { limit_ = std::clamp(limit, 1, 10); }

SubWindowRule::Managed* SubWindowRule::find(const QWidget* window) {
  for (Managed& m : set_)
    if (m.window == window) return &m;
  return nullptr;
}

int SubWindowRule::age(const QWidget* window) const {
  for (const Managed& m : set_)
    if (m.window == window) return m.age;
  return 0;
}

void SubWindowRule::show(QWidget* window) {
  if (window->isVisible()) return;
  Managed* self = find(window);
  const Managed* oldest = nullptr;
  QPoint place;
  for (Managed& m : set_) {
    if (&m == self || m.age <= 0) continue;
    // With a limit of 2 and ages A = 2, B = 1, showing C makes A 3 and B 2: A is hidden, and C
    // takes its position and age 1.
    if (++m.age <= limit_) continue;
    if (oldest == nullptr || m.age > oldest->age) {
      oldest = &m;
      place = m.window->pos();
    }
    m.window->hide();
  }
  // The ages of those hidden are cleared after the oldest was found.
  for (Managed& m : set_)
    if (&m != self && m.age > limit_) m.age = 0;
  if (oldest != nullptr) window->move(place);
  window->show();
  window->raise();
  if (self != nullptr) self->age = 1;
}

void SubWindowRule::hide(QWidget* window) {
  if (!window->isVisible()) return;
  Managed* self = find(window);
  const int own = self != nullptr ? self->age : 0;
  if (self != nullptr) {
    // Only windows shown before this one move up: of ages 1, 2 and 3, hiding 2 turns 3 into 2 and
    // leaves 1.
    for (Managed& m : set_)
      if (&m != self && m.age > 0 && m.age >= own) --m.age;
    self->age = 0;
  }
  window->hide();
}

void SubWindowRule::toggle(QWidget* window) {
  if (window->isVisible())
    hide(window);
  else
    show(window);
}

}  // namespace ondalyre
