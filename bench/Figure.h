#pragma once

#include "Fixtures.h"

#include <QList>
#include <QString>
#include <string>
#include <vector>

namespace bench {

// Every figure is judged on the median of at least this many rounds.
constexpr int kRounds = 5;

// The data every figure starts from, made once per run (bench --make-fixtures). No figure reads
// or writes these folders themselves: each takes fresh copies (Rounds::fresh), and after each
// figure the bench checks that they are exactly as they were.
enum class Data {
    Big,         // eight memos of 10 MB; memo 2 is Windows-1252
    One,         // memo A of 10 MB, the others empty
    Small,       // eight memos of 1 MB
    Empty,       // eight empty memos
    Unbroken1,   // memo A: one unbroken line of 1 MB, the others empty
    Unbroken10,  // the same at 10 MB
    Words1,      // memo A: 1 MB of ordinary words and lines, the others empty
    Words10,     // the same at 10 MB
    Paragraph1,  // memo A: 1 MB of ordinary words in one paragraph, the others empty
    Paragraph10, // the same at 10 MB
    Lines10,     // memo A: the words of Paragraph10 in short lines
    ShortLines,  // eight memos of 10 MB of ordinary words in short lines, as people paste text
};

struct Settings {
    QString dataDir;
    QString program;
    // The processes of the X desktop the whole-program figures run on (the X server and its
    // window manager), whose work the program causes is counted with the program's.
    QList<qint64> displayPids;
};

QString mastersDir(const Settings& s);
Home master(const Settings& s, Data data);
// Writes every home under mastersDir.
void makeFixtures(const Settings& s);

// One figure's measurements: each round adds its figure and its baseline.
class Rounds {
public:
    Rounds(const Settings& settings, const std::string& name);
    ~Rounds();
    Rounds(const Rounds&) = delete;
    Rounds& operator=(const Rounds&) = delete;

    const Settings& settings() const { return settings_; }
    int count() const { return kRounds; }
    // A folder of the figure's own, new for each call.
    QString freshDir();
    // A new copy of a home for this round alone: whatever a shut-down writes there, no other
    // round or figure ever reads.
    Home fresh(Data data);
    void add(double figure, double baseline) {
        figures_.push_back(figure);
        baselines_.push_back(baseline);
    }
    void setNote(const std::string& note) { note_ = note; }

    const std::vector<double>& figures() const { return figures_; }
    const std::vector<double>& baselines() const { return baselines_; }
    const std::string& note() const { return note_; }

private:
    const Settings& settings_;
    QString workDir_;
    int made_ = 0;
    std::vector<double> figures_, baselines_;
    std::string note_;
};

// How a figure is judged. ratio: figure / baseline, both in ms; percent: a share of one core;
// percent ratio: a share of one core judged as a ratio against a share measured in the same
// run; memory: MB per MB of text, the baseline in MB; ms: a time in milliseconds against an
// absolute target; excess: how much longer than the baseline, in ms; spread: a share of one
// core, met when its median is within the baseline's rounds (at most the highest of them), the
// baseline in the same unit; kb: KB against an absolute target, the baseline in KB; open: in
// ms, shown with its baseline but judged neither met nor missed, for the reason the row gives.
enum class Kind {
    Ratio,
    Percent,
    PercentRatio,
    Memory,
    Milliseconds,
    Excess,
    Spread,
    Kilobytes,
    Open
};

// One row of the table bench/run prints.
struct Figure {
    const char* name;
    const char* what;
    const char* baseline;
    Kind kind;
    double target;
    int timeoutS;      // bench/run gives up on the figure after this long
    bool needsDisplay; // runs the program on an X display of its own
    void (*measure)(Rounds&);
    const char* openBecause = nullptr; // why a figure of kind Open has no target
};

} // namespace bench
