#pragma once
// The player on the session bus as an MPRIS 2 media player, so that media
// keys and the desktop's player controls work: the org.mpris.MediaPlayer2
// and org.mpris.MediaPlayer2.Player interfaces at /org/mpris/MediaPlayer2,
// under the name org.mpris.MediaPlayer2.ondagui (with .instance<pid> added
// when another ondagui has it). Every command goes to the player's
// operations, which reach the engine through the command ring. A timer
// follows the song and tells the bus when the status, the metadata or the
// volume changed.

#include <QDBusAbstractAdaptor>
#include <QDBusObjectPath>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVariantMap>

#include <functional>
#include <string>

namespace ondalyre {

class GuiInterface;
class MprisService;

// The file URL of a playlist name: absolute (a name is taken from the
// directory the program runs in), and for an archive member the archive's
// URL with the member as its fragment.
QString song_url(const std::string& file_name);

// org.mpris.MediaPlayer2
class MprisRootAdaptor : public QDBusAbstractAdaptor {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
  Q_PROPERTY(bool CanQuit READ can_quit)
  Q_PROPERTY(bool CanRaise READ can_raise)
  Q_PROPERTY(bool HasTrackList READ has_track_list)
  Q_PROPERTY(QString Identity READ identity)
  Q_PROPERTY(QString DesktopEntry READ desktop_entry)
  Q_PROPERTY(QStringList SupportedUriSchemes READ uri_schemes)
  Q_PROPERTY(QStringList SupportedMimeTypes READ mime_types)
 public:
  explicit MprisRootAdaptor(MprisService* service);

  bool can_quit() const;
  bool can_raise() const;
  bool has_track_list() const;
  QString identity() const;
  QString desktop_entry() const;
  QStringList uri_schemes() const;
  QStringList mime_types() const;

 public slots:
  void Raise();
  void Quit();

 private:
  MprisService* service_;
};

// org.mpris.MediaPlayer2.Player
class MprisPlayerAdaptor : public QDBusAbstractAdaptor {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
  Q_PROPERTY(QString PlaybackStatus READ playback_status)
  Q_PROPERTY(double Rate READ rate WRITE set_rate)
  Q_PROPERTY(double MinimumRate READ rate)
  Q_PROPERTY(double MaximumRate READ rate)
  Q_PROPERTY(QVariantMap Metadata READ metadata)
  Q_PROPERTY(double Volume READ volume WRITE set_volume)
  Q_PROPERTY(qlonglong Position READ position)
  Q_PROPERTY(bool CanGoNext READ can_go_next)
  Q_PROPERTY(bool CanGoPrevious READ can_go_previous)
  Q_PROPERTY(bool CanPlay READ can_play)
  Q_PROPERTY(bool CanPause READ can_play)
  Q_PROPERTY(bool CanSeek READ can_seek)
  Q_PROPERTY(bool CanControl READ can_control)
 public:
  explicit MprisPlayerAdaptor(MprisService* service);

  QString playback_status() const;
  double rate() const;
  void set_rate(double) {}
  QVariantMap metadata() const;
  double volume() const;
  void set_volume(double v);
  qlonglong position() const;
  bool can_go_next() const;
  bool can_go_previous() const;
  bool can_play() const;
  bool can_seek() const;
  bool can_control() const;

 public slots:
  void Next();
  void Previous();
  void Pause();
  void PlayPause();
  void Stop();
  void Play();
  void Seek(qlonglong offset);
  void SetPosition(const QDBusObjectPath& track, qlonglong position);
  void OpenUri(const QString&) {}

 signals:
  void Seeked(qlonglong position);

 private:
  MprisService* service_;
};

class MprisService : public QObject {
  Q_OBJECT
 public:
  explicit MprisService(GuiInterface& ui, QObject* parent = nullptr);
  ~MprisService() override;

  // Registers on the session bus; false (and nothing else happens) when
  // there is no bus or the name cannot be had.
  bool start();
  QString service_name() const { return service_; }
  // What Raise and Quit do (the program sets them).
  void set_raise(std::function<void()> raise) { raise_ = std::move(raise); }
  void set_quit(std::function<void()> quit) { quit_ = std::move(quit); }

  QString playback_status() const;
  QVariantMap metadata() const;
  qlonglong position_us() const;
  double volume() const;
  void set_volume(double volume);
  bool can_go_next() const;
  bool can_go_previous() const;
  bool can_play() const;
  bool can_seek() const;

  void play();
  void pause();
  void play_pause();
  void stop();
  void next();
  void previous();
  void seek(qlonglong offset_us);
  void set_position(const QDBusObjectPath& track, qlonglong position_us);
  void raise() const;
  void quit() const;

  // Compares with what the bus was last told and sends PropertiesChanged
  // (the timer calls it).
  void follow();

 private:
  void jump_to(qlonglong position_us);

  GuiInterface& ui_;
  MprisRootAdaptor root_;
  MprisPlayerAdaptor player_;
  QString service_;
  QTimer follow_timer_;
  QString last_status_;
  QVariantMap last_metadata_;
  double last_volume_ = -1;
  // The current entry's URL, worked out once per name (metadata() runs on
  // every follow tick).
  mutable std::string url_name_;
  mutable QString url_;
  std::function<void()> raise_;
  std::function<void()> quit_;
};

}  // namespace ondalyre
