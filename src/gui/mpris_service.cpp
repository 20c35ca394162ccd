/*
 * Offers the player on the session bus under the MPRIS interfaces, so that desktop controls can
 * show and steer it. Two adaptors carry the D-Bus properties and methods and pass them to
 * MprisService, which asks the player, the playlist and the panel's snapshot each time. start()
 * claims the bus name and starts a timer; follow() then compares the state with the last announced
 * one and signals the differences. A non-empty service_ marks that registration succeeded.
 */
#include "gui/mpris_service.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QFileInfo>
#include <QUrl>
#include <QVariantList>

#include <algorithm>
#include <climits>
#include <cmath>

#include <unistd.h>

#include "gui/gui_interface.h"
#include "gui/ini_settings.h"
#include "gui/play_state.h"
#include "gui/player.h"
#include "gui/shown_song_text.h"
#include "output/control_codes.h"
#include "output/play_mode.h"

namespace ondalyre {

// Builds the file URL for a playlist name. "songs.zip#a.mid" becomes the URL of songs.zip with the
// fragment a.mid, but only if no file has the whole name and songs.zip is a file. An existing
// "a#1.mid" keeps its name, with the # encoded as %23.
QString song_url(const std::string& file_name) {
  const QString name = QString::fromLocal8Bit(file_name.c_str());
  const qsizetype hash = name.lastIndexOf('#');
  if (!QFileInfo::exists(name) && hash > 0 && QFileInfo(name.left(hash)).isFile()) {
    QUrl url = QUrl::fromLocalFile(QFileInfo(name.left(hash)).absoluteFilePath());
    url.setFragment(name.mid(hash + 1));
    return url.toString(QUrl::FullyEncoded);
  }
  return QUrl::fromLocalFile(QFileInfo(name).absoluteFilePath()).toString(QUrl::FullyEncoded);
}

namespace {

const QString kObjectPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString kPlayerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");
// Changes made in the window reach the bus within about this time; calls from the bus mostly
// announce theirs at once.
constexpr int kFollowIntervalMs = 250;
constexpr qlonglong kMicrosecondsPerCentisecond = 10000;
constexpr int kVolumeMax = 200;  // percent, as far as the volume bar goes

// The id names a place in the playlist, not a file: index 3 gives /org/ondalyre/track/3.
// set_position compares against the same form.
QDBusObjectPath track_path(size_t index) {
  return QDBusObjectPath(QStringLiteral("/org/ondalyre/track/%1").arg(index));
}

}  // namespace

// ---- org.mpris.MediaPlayer2 -------------------------------------------------------

MprisRootAdaptor::MprisRootAdaptor(MprisService* service)
    : QDBusAbstractAdaptor(service), service_(service) {}
bool MprisRootAdaptor::can_quit() const { return true; }
bool MprisRootAdaptor::can_raise() const { return true; }
bool MprisRootAdaptor::has_track_list() const { return false; }
QString MprisRootAdaptor::identity() const { return QStringLiteral("Ondalyre"); }
QString MprisRootAdaptor::desktop_entry() const { return QStringLiteral("ondagui"); }
QStringList MprisRootAdaptor::uri_schemes() const { return {QStringLiteral("file")}; }
QStringList MprisRootAdaptor::mime_types() const {
  return {QStringLiteral("audio/midi"), QStringLiteral("audio/x-midi"),
          QStringLiteral("audio/x-rcp"), QStringLiteral("audio/x-mod")};
}
void MprisRootAdaptor::Raise() { service_->raise(); }
void MprisRootAdaptor::Quit() { service_->quit(); }

// ---- org.mpris.MediaPlayer2.Player ------------------------------------------------

MprisPlayerAdaptor::MprisPlayerAdaptor(MprisService* service)
    : QDBusAbstractAdaptor(service), service_(service) {}
QString MprisPlayerAdaptor::playback_status() const { return service_->playback_status(); }
// Playback speed is fixed, so clients are told 1.0.
double MprisPlayerAdaptor::rate() const { return 1.0; }
QVariantMap MprisPlayerAdaptor::metadata() const { return service_->metadata(); }
double MprisPlayerAdaptor::volume() const { return service_->volume(); }
void MprisPlayerAdaptor::set_volume(double v) { service_->set_volume(v); }
qlonglong MprisPlayerAdaptor::position() const { return service_->position_us(); }
bool MprisPlayerAdaptor::can_go_next() const { return service_->can_go_next(); }
bool MprisPlayerAdaptor::can_go_previous() const { return service_->can_go_previous(); }
bool MprisPlayerAdaptor::can_play() const { return service_->can_play(); }
bool MprisPlayerAdaptor::can_seek() const { return service_->can_seek(); }
bool MprisPlayerAdaptor::can_control() const { return true; }
// The transport calls from here to Play end in the service's follow(), so clients hear of a change
// without waiting for the timer.
void MprisPlayerAdaptor::Next() { service_->next(); }
void MprisPlayerAdaptor::Previous() { service_->previous(); }
void MprisPlayerAdaptor::Pause() { service_->pause(); }
void MprisPlayerAdaptor::PlayPause() { service_->play_pause(); }
void MprisPlayerAdaptor::Stop() { service_->stop(); }
void MprisPlayerAdaptor::Play() { service_->play(); }
void MprisPlayerAdaptor::Seek(qlonglong offset) { service_->seek(offset); }
void MprisPlayerAdaptor::SetPosition(const QDBusObjectPath& track, qlonglong position) {
  service_->set_position(track, position);
}

// ---- The service ------------------------------------------------------------------

MprisService::MprisService(GuiInterface& ui, QObject* parent)
    : QObject(parent), ui_(ui), root_(this), player_(this), follow_timer_(this) {
  // Only connected here; the timer first runs when start() has succeeded.
  connect(&follow_timer_, &QTimer::timeout, this, [this] { follow(); });
}

MprisService::~MprisService() {
  // Nothing was registered, so there is nothing to take back.
  if (service_.isEmpty()) return;
  QDBusConnection bus = QDBusConnection::sessionBus();
  bus.unregisterObject(kObjectPath);
  bus.unregisterService(service_);
}

// Returns false, with nothing left registered, when there is no session bus or a registration
// fails.
bool MprisService::start() {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return false;
  QString name = QStringLiteral("org.mpris.MediaPlayer2.ondagui");
  // A second running program gets a name of its own, such as ...ondagui.instance1234 for process
  // 1234.
  if (bus.interface()->isServiceRegistered(name))
    name += QStringLiteral(".instance%1").arg(static_cast<qlonglong>(getpid()));
  // The object comes before the name, so a client that sees the name appear finds the object
  // behind it.
  if (!bus.registerObject(kObjectPath, this, QDBusConnection::ExportAdaptors)) return false;
  // The name can still be taken between the check and this call.
  if (!bus.registerService(name)) {
    bus.unregisterObject(kObjectPath);
    return false;
  }
  service_ = name;
  // Taken as already announced, so the first follow() signals only what changed since.
  last_status_ = playback_status();
  last_metadata_ = metadata();
  last_volume_ = volume();
  follow_timer_.start(kFollowIntervalMs);
  return true;
}

// The states around a song's start and end count as Playing, so clients see no brief Stopped while
// the player passes through them.
QString MprisService::playback_status() const {
  switch (ui_.player().play_state()) {
    case PLAY_PLAYING:
      return ui_.player().paused() ? QStringLiteral("Paused") : QStringLiteral("Playing");
    case PLAY_STARTING:
    case PLAY_START_REQUESTED:
    case PLAY_FINISHED:
      return QStringLiteral("Playing");
    default:
      return QStringLiteral("Stopped");
  }
}

QVariantMap MprisService::metadata() const {
  QVariantMap map;
  const size_t index = ui_.playlist().current_index();
  const std::optional<PlaylistEntry> entry = ui_.playlist().current();
  if (!entry) {
    // The path MPRIS reserves for having no current track.
    map.insert(QStringLiteral("mpris:trackid"), QVariant::fromValue(QDBusObjectPath(QStringLiteral(
                                                    "/org/mpris/MediaPlayer2/TrackList/NoTrack"))));
    return map;
  }
  map.insert(QStringLiteral("mpris:trackid"), QVariant::fromValue(track_path(index)));
  const QString file = QString::fromLocal8Bit(entry->file_name.c_str());
  // Without a title the desktop shows the file's own name.
  const QString title =
      entry->title.empty() ? file.section('/', -1) : shown_song_text(entry->title);
  map.insert(QStringLiteral("xesam:title"), title);
  // Kept between calls, because song_url looks at the file system and follow() asks four times a
  // second.
  if (url_.isEmpty() || url_name_ != entry->file_name) {
    url_name_ = entry->file_name;
    url_ = song_url(url_name_);
  }
  map.insert(QStringLiteral("xesam:url"), url_);
  // The length is known only while a song plays. When it appears the map differs from the last
  // one, so follow() announces the metadata again.
  if (ui_.player().playing()) {
    const int32_t total = ui_.panel().snapshot().total_time.centiseconds;
    if (total > 0)
      map.insert(QStringLiteral("mpris:length"), qlonglong{total} * kMicrosecondsPerCentisecond);
  }
  return map;
}

qlonglong MprisService::position_us() const {
  if (!ui_.player().playing()) return 0;
  return qlonglong{ui_.panel().snapshot().current_time.centiseconds} * kMicrosecondsPerCentisecond;
}

// 70 percent is reported as 0.7; with nothing playing it is the setting for the next song.
double MprisService::volume() const {
  const int percent = ui_.player().playing() ? ui_.panel().snapshot().master_volume
                                             : current_player_settings().amplification;
  return percent / 100.0;
}

void MprisService::set_volume(double volume) {
  // NaN would pass through clamp and has no meaningful integer.
  if (!std::isfinite(volume)) return;
  // Rounds, since 0.29 * 100 is slightly below 29 and a plain cast would give 28. A request of 3.0
  // ends at 200 percent.
  const int v = static_cast<int>(std::lround(std::clamp(volume, 0.0, kVolumeMax / 100.0) * 100));
  if (ui_.player().set_volume(v)) follow();
}

bool MprisService::can_go_next() const { return ui_.playlist().count() > 0; }
bool MprisService::can_go_previous() const { return ui_.playlist().count() > 0; }
bool MprisService::can_play() const { return ui_.playlist().count() > 0; }
bool MprisService::can_seek() const { return ui_.player().playing(); }

void MprisService::play() {
  ui_.player().play_or_resume();
  follow();
}

void MprisService::pause() {
  // toggle_pause would resume a paused song, so a second Pause must not reach it.
  if (ui_.player().playing() && !ui_.player().paused()) ui_.player().toggle_pause();
  follow();
}

void MprisService::play_pause() {
  if (ui_.player().playing())
    ui_.player().toggle_pause();
  else
    ui_.player().play_or_resume();
  follow();
}

void MprisService::stop() {
  ui_.player().stop_player(CTL_STOP);
  follow();
}

void MprisService::next() {
  ui_.player().play_next();
  follow();
}

void MprisService::previous() {
  ui_.player().play_previous();
  follow();
}

// Takes a position already checked by seek or set_position. The division drops what is finer than
// a centisecond: 12345678 becomes 1234.
void MprisService::jump_to(qlonglong position_us) {
  ui_.player().jump_to(position_us / kMicrosecondsPerCentisecond);
  // Desktop players move their position slider on this signal.
  emit player_.Seeked(position_us);
}

// Moves relative to the current time. From 10 s, -15 s ends at 0; at 170 s of 180 s, +20 s goes to
// the next song. With an unknown length of 0 the end is not checked.
void MprisService::seek(qlonglong offset_us) {
  if (!ui_.player().playing()) return;
  const PanelData panel = ui_.panel().snapshot();
  const qlonglong length = qlonglong{panel.total_time.centiseconds} * kMicrosecondsPerCentisecond;
  const qlonglong now = qlonglong{panel.current_time.centiseconds} * kMicrosecondsPerCentisecond;
  // Saturating: a huge offset from the bus must not overflow.
  qlonglong to = offset_us > 0 && now > LLONG_MAX - offset_us   ? LLONG_MAX
                 : offset_us < 0 && now < LLONG_MIN - offset_us ? LLONG_MIN
                                                                : now + offset_us;
  if (to < 0) to = 0;
  if (length > 0 && to > length) {
    next();
    return;
  }
  jump_to(to);
}

void MprisService::set_position(const QDBusObjectPath& track, qlonglong position_us) {
  // A request made for an earlier song must not move the one that plays now.
  if (!ui_.player().playing() || track.path() != track_path(ui_.playlist().current_index()).path())
    return;
  const qlonglong length =
      qlonglong{ui_.panel().snapshot().total_time.centiseconds} * kMicrosecondsPerCentisecond;
  // Positions outside the song are ignored here, not clamped as in seek.
  if (position_us < 0 || (length > 0 && position_us > length)) return;
  jump_to(position_us);
}

void MprisService::raise() const {
  if (raise_) raise_();
}

void MprisService::quit() const {
  if (quit_) quit_();
}

// Collects the changed properties into one PropertiesChanged signal and remembers them as
// announced. The position is not among them; clients learn of jumps through Seeked.
void MprisService::follow() {
  if (service_.isEmpty()) return;
  QVariantMap changed;
  const QString status = playback_status();
  if (status != last_status_)
    changed.insert(QStringLiteral("PlaybackStatus"), last_status_ = status);
  const QVariantMap meta = metadata();
  if (meta != last_metadata_) changed.insert(QStringLiteral("Metadata"), last_metadata_ = meta);
  const double vol = volume();
  // Exact comparison works, as the same whole percent always divides to the same double.
  if (vol != last_volume_) changed.insert(QStringLiteral("Volume"), last_volume_ = vol);
  if (changed.isEmpty()) return;
  QDBusMessage signal =
      QDBusMessage::createSignal(kObjectPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                 QStringLiteral("PropertiesChanged"));
  // The signal's three arguments in order: the interface, the changed values, and the names of
  // properties invalidated without a value, here none.
  signal << kPlayerInterface << changed << QStringList();
  QDBusConnection::sessionBus().send(signal);
}

}  // namespace ondalyre
