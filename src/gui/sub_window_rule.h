#pragma once
// How many sub-windows may be on screen at once. The managed windows each
// have an age: 0 when the rule has not shown it, 1 for the one shown last,
// larger for those shown earlier. Showing a window ages the others and hides
// those older than the limit; the new window takes the place of the oldest
// one it pushed off the screen. Hiding makes the younger ones younger.

#include <QWidget>

#include <vector>

namespace ondalyre {

class SubWindowRule {
 public:
  // Limits outside 1..10 are clamped.
  explicit SubWindowRule(int limit);

  // A window of the managed set, in the set's order.
  void manage(QWidget* window);
  void set_limit(int limit);
  int limit() const { return limit_; }

  void show(QWidget* window);
  void hide(QWidget* window);
  // Shows a hidden window, hides a visible one.
  void toggle(QWidget* window);
  // 0 for a window the rule did not show (or does not manage).
  int age(const QWidget* window) const;

 private:
  struct Managed {
    QWidget* window;
    int age;
  };
  Managed* find(const QWidget* window);

  std::vector<Managed> set_;
  int limit_;
};

}  // namespace ondalyre
