/*
 * Builds and runs the two information boxes of the GUI. Both go through one helper that sets up
 * the shared look, and differ only in title and details; the headline carries the program version
 * in each. The caller owns a built box, while the show functions keep it just for the modal run.
 */
#include "gui/about_boxes.h"

#include "gui/app_icon.h"
#include "version.h"

namespace ondalyre {

const char gui_release_tag[] = "ondagui Qt 6 desktop release 1";

namespace {

// `headline` in the box's large line, `details` wrapped below it.
std::unique_ptr<QMessageBox> make_box(QWidget* owner, const QString& title, const QString& headline,
                                      const QString& details) {
  // The box is also a Qt child of owner, so the pointer must be released before owner is
  // destroyed, or the box would be deleted twice.
  auto box = std::make_unique<QMessageBox>(owner);
  box->setWindowTitle(title);
  // Keeps Qt from guessing whether the headline is rich text.
  box->setTextFormat(Qt::PlainText);
  box->setText(headline);
  box->setInformativeText(details);
  box->setStandardButtons(QMessageBox::Ok);
  box->setIconPixmap(paint_app_icon(64));
  return box;
}

QString version_text() { return QString::fromLatin1(ondalyre_version); }

}  // namespace

std::unique_ptr<QMessageBox> make_about_box(QWidget* owner) {
  return make_box(
      owner, QStringLiteral("Ondalyre"), QStringLiteral("Ondalyre %1").arg(version_text()),
      QStringLiteral(
          "A MIDI synthesizer and song player for Standard MIDI Files, "
          "RCP-family songs and MOD modules.\n\n"
          "Copyright \u00a9 2026 the Ondalyre developers.\n"
          "Ondalyre comes with ABSOLUTELY NO WARRANTY, to the extent permitted by law."));
}

std::unique_ptr<QMessageBox> make_version_box(QWidget* owner) {
  return make_box(
      owner, QStringLiteral("Version"), QStringLiteral("Ondalyre %1").arg(version_text()),
      QStringLiteral("Synthesis engine, song readers, instrument banks and output modes: "
                     "the Ondalyre developers.\n\n"
                     "The GUI for the Linux desktop, on Qt %1: the Ondalyre developers.\n\n"
                     "Release: %2")
          .arg(QString::fromLatin1(qVersion()), QString::fromLatin1(gui_release_tag)));
}

// The temporary pointer lives until exec returns, then deletes the box.
void show_about(QWidget* owner) { make_about_box(owner)->exec(); }

void show_version(QWidget* owner) { make_version_box(owner)->exec(); }

}  // namespace ondalyre
