// The real application measured from outside, on the X server's clock: from the
// XInput2 raw press of the hotkey's key (sent through XTest, so no helper process
// starts inside the figure) to the first Damage of the word panel whose contents
// are the final card. A GTK window holds the words, one sentence each. New and
// repeated words, on an empty deck and on a 10,000-card deck; and the memory (PSS
// of the process and its children) after start, after 50 and after 500 lookups.
// Run in the headless desktop: scripts/headless.sh build/bench/bench_press_to_panel_x11
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QUuid>
#include <benchmark/benchmark.h>
#include <xcb/damage.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xinput.h>
#include <xcb/xtest.h>

#include <X11/keysym.h>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "QtBenchmarkMain.h"

namespace {

const QStringList kWords{"house",   "water",  "table",   "window",  "garden",  "street",  "music",
                         "friend",  "winter", "summer",  "family",  "money",   "letter",  "answer",
                         "morning", "evening", "mountain", "river", "flower", "forest", "animal",
                         "doctor",  "teacher", "country", "kitchen", "bottle"};

// Proportional set size of a process and all its descendants, in MB. With
// GLOSSMERE_BENCH_SMAPS_DIR set, each measured process's smaps and command line are
// copied there (a folder per measurement) for a breakdown by mapping.
double pssMegabytes(qint64 pid) {
  static int measurement = 0;
  QString dump;
  if (const QString dir = qEnvironmentVariable("GLOSSMERE_BENCH_SMAPS_DIR"); !dir.isEmpty()) {
    dump = QStringLiteral("%1/%2").arg(dir).arg(++measurement);
    QDir().mkpath(dump);
  }
  std::map<qint64, std::vector<qint64>> children;
  for (const QString& entry : QDir("/proc").entryList(QDir::Dirs)) {
    bool ok = false;
    const qint64 p = entry.toLongLong(&ok);
    if (!ok) continue;
    QFile stat("/proc/" + entry + "/stat");
    if (!stat.open(QIODevice::ReadOnly)) continue;
    const QByteArray s = stat.readAll();
    const int close = s.lastIndexOf(')');
    const QList<QByteArray> fields = s.mid(close + 2).split(' ');
    if (fields.size() > 1) children[fields[1].toLongLong()].push_back(p);
  }
  double kb = 0;
  std::vector<qint64> todo{pid};
  while (!todo.empty()) {
    const qint64 p = todo.back();
    todo.pop_back();
    if (!dump.isEmpty()) {
      for (const char* name : {"smaps", "cmdline"}) {
        QFile in(QStringLiteral("/proc/%1/%2").arg(p).arg(name));
        QFile out(QStringLiteral("%1/%2.%3").arg(dump).arg(p).arg(name));
        if (in.open(QIODevice::ReadOnly) && out.open(QIODevice::WriteOnly)) out.write(in.readAll());
      }
    }
    QFile f(QStringLiteral("/proc/%1/smaps_rollup").arg(p));
    if (f.open(QIODevice::ReadOnly)) {
      for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("Pss:")) kb += line.mid(4).trimmed().split(' ').first().toDouble();
    }
    for (qint64 c : children[p]) todo.push_back(c);
  }
  return kb / 1024.0;
}

class X {
 public:
  X() {
    conn_ = xcb_connect(nullptr, nullptr);
    root_ = xcb_setup_roots_iterator(xcb_get_setup(conn_)).data->root;
    const auto* xi = xcb_get_extension_data(conn_, &xcb_input_id);
    xiOpcode_ = xi->major_opcode;
    free(xcb_input_xi_query_version_reply(conn_, xcb_input_xi_query_version(conn_, 2, 2), nullptr));
    struct {
      xcb_input_event_mask_t head;
      uint32_t mask;
    } mask{{XCB_INPUT_DEVICE_ALL_MASTER, 1}, XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS};
    xcb_input_xi_select_events(conn_, root_, 1, &mask.head);
    damageEvent_ = xcb_get_extension_data(conn_, &xcb_damage_id)->first_event;
    free(xcb_damage_query_version_reply(conn_, xcb_damage_query_version(conn_, 1, 1), nullptr));
    xcb_key_symbols_t* syms = xcb_key_symbols_alloc(conn_);
    xcb_keycode_t* ctrl = xcb_key_symbols_get_keycode(syms, XK_Control_L);
    xcb_keycode_t* alt = xcb_key_symbols_get_keycode(syms, XK_Alt_L);
    xcb_keycode_t* space = xcb_key_symbols_get_keycode(syms, XK_space);
    ctrlKey_ = ctrl[0];
    altKey_ = alt[0];
    spaceKey_ = space[0];
    free(ctrl);
    free(alt);
    free(space);
    xcb_key_symbols_free(syms);
    xcb_flush(conn_);
  }
  ~X() { xcb_disconnect(conn_); }

  void movePointer(int x, int y) {
    xcb_test_fake_input(conn_, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root_, int16_t(x), int16_t(y), 0);
    xcb_flush(conn_);
  }
  // The default hotkey, Ctrl+Alt+Space.
  void pressHotkey() {
    xcb_test_fake_input(conn_, XCB_KEY_PRESS, ctrlKey_, XCB_CURRENT_TIME, root_, 0, 0, 0);
    xcb_test_fake_input(conn_, XCB_KEY_PRESS, altKey_, XCB_CURRENT_TIME, root_, 0, 0, 0);
    xcb_test_fake_input(conn_, XCB_KEY_PRESS, spaceKey_, XCB_CURRENT_TIME, root_, 0, 0, 0);
    xcb_test_fake_input(conn_, XCB_KEY_RELEASE, spaceKey_, XCB_CURRENT_TIME, root_, 0, 0, 0);
    xcb_test_fake_input(conn_, XCB_KEY_RELEASE, altKey_, XCB_CURRENT_TIME, root_, 0, 0, 0);
    xcb_test_fake_input(conn_, XCB_KEY_RELEASE, ctrlKey_, XCB_CURRENT_TIME, root_, 0, 0, 0);
    xcb_flush(conn_);
  }

  // The viewable top-level window of a process.
  std::optional<xcb_window_t> viewableWindowOf(qint64 pid) {
    const xcb_atom_t pidAtom = atom("_NET_WM_PID");
    auto* tree = xcb_query_tree_reply(conn_, xcb_query_tree(conn_, root_), nullptr);
    std::optional<xcb_window_t> found;
    if (!tree) return found;
    const xcb_window_t* kids = xcb_query_tree_children(tree);
    for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
      auto* prop = xcb_get_property_reply(
          conn_, xcb_get_property(conn_, 0, kids[i], pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr);
      const bool ours = prop && xcb_get_property_value_length(prop) == 4 &&
                        *static_cast<uint32_t*>(xcb_get_property_value(prop)) == uint32_t(pid);
      free(prop);
      if (ours && viewable(kids[i])) found = kids[i];
    }
    free(tree);
    return found;
  }
  bool viewable(xcb_window_t w) {
    auto* a = xcb_get_window_attributes_reply(conn_, xcb_get_window_attributes(conn_, w), nullptr);
    const bool v = a && a->map_state == XCB_MAP_STATE_VIEWABLE;
    free(a);
    return v;
  }
  void watch(xcb_window_t w) {
    panel_ = w;
    damage_ = xcb_generate_id(conn_);
    xcb_damage_create(conn_, damage_, w, XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
    xcb_flush(conn_);
  }
  // A hash of the panel's pixels now, none when it is not viewable.
  std::optional<size_t> panelImage() {
    auto* g = xcb_get_geometry_reply(conn_, xcb_get_geometry(conn_, panel_), nullptr);
    if (!g) return std::nullopt;
    auto* img = xcb_get_image_reply(
        conn_, xcb_get_image(conn_, XCB_IMAGE_FORMAT_Z_PIXMAP, panel_, 0, 0, g->width, g->height, ~0u), nullptr);
    free(g);
    if (!img) return std::nullopt;
    const size_t h = std::hash<std::string_view>()(
        std::string_view(reinterpret_cast<const char*>(xcb_get_image_data(img)), xcb_get_image_data_length(img)));
    free(img);
    return h;
  }

  struct Frame {
    uint32_t time;
    size_t image;
  };
  // Handles what has arrived: raw presses of the hotkey's key and panel damage.
  void poll(std::optional<uint32_t>& pressTime, std::vector<Frame>& frames) {
    while (xcb_generic_event_t* e = xcb_poll_for_event(conn_)) {
      const uint8_t type = e->response_type & 0x7f;
      if (type == XCB_GE_GENERIC) {
        auto* ge = reinterpret_cast<xcb_ge_generic_event_t*>(e);
        if (ge->extension == xiOpcode_ && ge->event_type == XCB_INPUT_RAW_KEY_PRESS) {
          auto* raw = reinterpret_cast<xcb_input_raw_key_press_event_t*>(e);
          if (raw->detail == spaceKey_ && !pressTime) pressTime = raw->time;
        }
      } else if (type == damageEvent_ + XCB_DAMAGE_NOTIFY) {
        auto* d = reinterpret_cast<xcb_damage_notify_event_t*>(e);
        xcb_damage_subtract(conn_, damage_, XCB_NONE, XCB_NONE);
        if (const auto image = panelImage()) frames.push_back({d->timestamp, *image});
      }
      free(e);
    }
    xcb_flush(conn_);
  }

 private:
  xcb_atom_t atom(const char* name) {
    auto* r = xcb_intern_atom_reply(conn_, xcb_intern_atom(conn_, 0, uint16_t(strlen(name)), name), nullptr);
    const xcb_atom_t a = r ? r->atom : XCB_NONE;
    free(r);
    return a;
  }

  xcb_connection_t* conn_;
  xcb_window_t root_;
  uint8_t xiOpcode_ = 0;
  uint8_t damageEvent_ = 0;
  xcb_keycode_t ctrlKey_ = 0, altKey_ = 0, spaceKey_ = 0;
  xcb_window_t panel_ = XCB_NONE;
  xcb_damage_damage_t damage_ = XCB_NONE;
};

struct Word {
  QString text;
  int x, y;
};

class App {
 public:
  // `painted`: the words are painted in an image, so lookups take the text-recognition road.
  explicit App(int deckCards, bool painted = false) {
    const QString home = home_.path();
    QDir().mkpath(home + "/config/Glossmere");
    QDir().mkpath(home + "/data/Glossmere");
    writeJson(home + "/config/Glossmere/Glossmere.json",
              QJsonObject{{"onboardingComplete", true}, {"targetLanguage", "fr"}, {"wordOverlayDurationSeconds", 0.3},
                          {"notificationIntervalHours", 24}});
    if (deckCards > 0) {
      QJsonArray deck;
      for (int i = 0; i < deckCards; ++i) {
        deck.append(QJsonObject{{"id", QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()},
                                {"sourceText", QStringLiteral("word%1").arg(i)},
                                {"translation", QStringLiteral("mot%1").arg(i)},
                                {"targetLanguage", "fr"},
                                {"direction", "englishToTarget"},
                                {"status", "new"},
                                {"nextNotificationDate", 9.0e8 + i},
                                {"dateAdded", 7.0e8 + i}});
      }
      QFile f(home + "/data/Glossmere/review_deck.json");
      f.open(QIODevice::WriteOnly);
      f.write(QJsonDocument(deck).toJson(QJsonDocument::Compact));
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home);
    env.insert("XDG_CONFIG_HOME", home + "/config");
    env.insert("XDG_DATA_HOME", home + "/data");
    // One cache folder for the whole run: what a start keeps there (the inverted
    // dictionaries) serves the later ones, as on a user's machine.
    static QTemporaryDir cache;
    env.insert("XDG_CACHE_HOME", cache.path());
    // Its own runtime folder: the single-instance lock lives there.
    QDir().mkpath(home + "/runtime");
    QFile::setPermissions(home + "/runtime", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    env.insert("XDG_RUNTIME_DIR", home + "/runtime");
    logPath_ = home + "/data/Glossmere/confusion_log.json";

    QStringList sentences;
    for (const QString& w : kWords) sentences << w + ".";
    if (painted) {
      target_.start("/usr/bin/python3", {GLOSSMERE_PAINTED_TARGET});
    } else {
      target_.start("/usr/bin/python3", {GLOSSMERE_GTK_TARGET, "--text", sentences.join(" ")});
    }
    target_.waitForReadyRead(15000);
    const QJsonArray found = QJsonDocument::fromJson(target_.readLine())["words"].toArray();
    for (const QJsonValue& v : found) words_.push_back({v["word"].toString(), v["x"].toInt(), v["y"].toInt()});

    app_.setProcessEnvironment(env);
    app_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // GLOSSMERE_APP_PATH picks another build of the application (for before / after figures).
    const QString program = qEnvironmentVariable("GLOSSMERE_APP_PATH", QStringLiteral(GLOSSMERE_APP));
    app_.start(program, {});
    app_.waitForStarted();
    // Start-up and the warm-up the application does itself (longer under a profiler:
    // GLOSSMERE_BENCH_START_SECONDS).
    QThread::sleep(qEnvironmentVariableIntValue("GLOSSMERE_BENCH_START_SECONDS") > 0
                       ? qEnvironmentVariableIntValue("GLOSSMERE_BENCH_START_SECONDS")
                       : 4);
    idlePss_ = pssMegabytes(app_.processId());
  }
  ~App() {
    app_.terminate();
    app_.waitForFinished(5000);
    target_.terminate();
    target_.waitForFinished(5000);
  }

  const std::vector<Word>& words() const { return words_; }
  double idlePss() const { return idlePss_; }
  double pss() const { return pssMegabytes(app_.processId()); }

  qint64 seenCount(const QString& word) const {
    QFile f(logPath_);
    if (!f.open(QIODevice::ReadOnly)) return 0;
    for (const QJsonValue& e : QJsonDocument::fromJson(f.readAll()).array())
      if (e["word"].toString() == word) return e["seenCount"].toInteger();
    return 0;
  }

  // One press over a word; the milliseconds from the raw key press to the first
  // damage showing the final card, none when the lookup did not finish.
  std::optional<double> press(const Word& w, bool waitForHiddenPanel = true) {
    if (app_.state() != QProcess::Running) return std::nullopt;
    x_.movePointer(w.x, w.y);
    if (panel_ && waitForHiddenPanel) {
      QElapsedTimer t;
      t.start();
      while (x_.viewable(*panel_) && t.elapsed() < 5000) QThread::msleep(5);
    }
    std::optional<uint32_t> pressTime;
    std::vector<X::Frame> frames;
    x_.poll(pressTime, frames);
    pressTime.reset();
    frames.clear();
    const qint64 before = seenCount(w.text);
    x_.pressHotkey();
    QElapsedTimer t;
    t.start();
    bool done = false;
    while (t.elapsed() < 10000) {
      if (!panel_) {
        if (auto p = x_.viewableWindowOf(app_.processId())) {
          panel_ = p;
          x_.watch(*p);
        }
      }
      x_.poll(pressTime, frames);
      if (seenCount(w.text) > before) {
        done = true;
        break;
      }
      QThread::msleep(1);
    }
    if (!done || !panel_) return std::nullopt;
    // Let the last frames arrive, then find the first one that already showed the final card.
    QThread::msleep(60);
    x_.poll(pressTime, frames);
    const auto final = x_.panelImage();
    if (!pressTime || !final) return std::nullopt;
    for (const X::Frame& f : frames)
      if (f.image == *final) return double(int32_t(f.time - *pressTime));
    return std::nullopt;
  }

 private:
  static void writeJson(const QString& path, const QJsonObject& o) {
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(QJsonDocument(o).toJson());
  }

  QTemporaryDir home_;
  QProcess target_;
  QProcess app_;
  X x_;
  std::vector<Word> words_;
  QString logPath_;
  std::optional<xcb_window_t> panel_;
  double idlePss_ = 0;
};

void report(benchmark::State& state, const char* name, std::vector<double> ms, int missed) {
  std::sort(ms.begin(), ms.end());
  const std::string n(name);
  if (!ms.empty()) {
    state.counters[n + "_median_ms"] = ms[ms.size() / 2];
    state.counters[n + "_max_ms"] = ms.back();
  }
  if (missed) state.counters[n + "_missed"] = missed;
}

// One application at a time (it holds the hotkey): 25 words not looked up before,
// then the same 25 again, answered from the cache.
void BM_PressToCard(benchmark::State& state) {
  for (auto _ : state) {
    App app(int(state.range(0)));
    if (app.words().empty()) {
      state.SkipWithError("the text window did not start");
      break;
    }
    // The first press makes the language pair's session; not counted.
    app.press(app.words()[0]);
    std::vector<double> fresh, repeated;
    int freshMissed = 0, repeatedMissed = 0;
    for (size_t i = 1; i < app.words().size(); ++i) {
      if (const auto t = app.press(app.words()[i])) {
        fresh.push_back(*t);
      } else {
        ++freshMissed;
      }
    }
    for (size_t i = 1; i < app.words().size(); ++i) {
      if (const auto t = app.press(app.words()[i])) {
        repeated.push_back(*t);
      } else {
        ++repeatedMissed;
      }
    }
    report(state, "new", fresh, freshMissed);
    report(state, "repeated", repeated, repeatedMissed);
  }
}
BENCHMARK(BM_PressToCard)->ArgName("deck")->Arg(0)->Arg(10000)->Iterations(1)->Unit(benchmark::kSecond);

// Words painted in an image: the accessibility read finds no text and the
// screen text recognition reads the word.
void BM_TextRecognitionRoad(benchmark::State& state) {
  for (auto _ : state) {
    App app(0, true);
    if (app.words().empty()) {
      state.SkipWithError("the painted-text window did not start");
      break;
    }
    app.press(app.words()[0]);
    std::vector<double> ms;
    int missed = 0;
    for (size_t i = 1; i < app.words().size(); ++i) {
      if (const auto t = app.press(app.words()[i])) {
        ms.push_back(*t);
      } else {
        ++missed;
      }
    }
    report(state, "ocr", ms, missed);
  }
}
BENCHMARK(BM_TextRecognitionRoad)->Iterations(1)->Unit(benchmark::kSecond);

// Memory of a fresh process: idle after start, after 50 and after 500 lookups,
// and the repeated-word time over the last presses.
void BM_Memory(benchmark::State& state) {
  for (auto _ : state) {
    App app(0);
    state.counters["pss_idle_MB"] = app.idlePss();
    std::vector<double> late;
    for (int i = 0; i < 500; ++i) {
      const auto t = app.press(app.words()[i % app.words().size()], false);
      if (i >= 475 && t) late.push_back(*t);
      if (i == 49) state.counters["pss_50_MB"] = app.pss();
    }
    state.counters["pss_500_MB"] = app.pss();
    // What unused helpers give back: measured once their release period has passed.
    if (const QByteArray idle = qgetenv("GLOSSMERE_BENCH_IDLE_SECONDS"); !idle.isEmpty()) {
      QThread::sleep(idle.toULong());
      state.counters["pss_after_idle_MB"] = app.pss();
    }
    std::sort(late.begin(), late.end());
    if (!late.empty()) state.counters["late_median_ms"] = late[late.size() / 2];
  }
}
BENCHMARK(BM_Memory)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

GLOSSMERE_QT_BENCHMARK_MAIN(QCoreApplication)
