#pragma once
// The About box ("Ondalyre": name, version, copyright and warranty notice)
// and the Version box ("Version": credits and the GUI's release tag), both
// with one OK button. make_* builds a box for the caller to show; show_*
// runs it modally.

#include <QMessageBox>

#include <memory>

namespace ondalyre {

// The GUI's release tag shown in the Version box.
extern const char gui_release_tag[];

std::unique_ptr<QMessageBox> make_about_box(QWidget* owner);
std::unique_ptr<QMessageBox> make_version_box(QWidget* owner);
void show_about(QWidget* owner);
void show_version(QWidget* owner);

}  // namespace ondalyre
