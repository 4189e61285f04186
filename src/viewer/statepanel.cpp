/*
 * Builds a dock of input controls, keeps their values in state_ and runs a timer that moves
 * state_.time. An edit of a value reaches one shared handler, which copies the controls into
 * state_ and then emits changed(0). A timer tick measures the real time gone and passes it to
 * advance, which scales it, adds it to the clock and emits changed with the seconds added. Going
 * back to rest stops the clock, keeps the shared handler quiet while the controls move, replaces
 * state_ and emits wentToRest in place of changed.
 */
#include "viewer/statepanel.h"

#include "desktop/guard.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QTime>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace morvel {

namespace {

// About the screen's refresh; each tick moves the clock by the time really gone.
constexpr int FrameIntervalMs = 16;
// A tick that comes late (the window was busy) moves the clock no more than this.
constexpr double LongestTick = 0.1;

// A new box holds 0, which lies within every range asked for here, so the controls start at rest
// without being set.
QDoubleSpinBox* doubleBox(QWidget* parent, double min, double max, double step, int decimals)
{
    auto* box = new QDoubleSpinBox(parent);
    box->setRange(min, max);
    box->setSingleStep(step);
    box->setDecimals(decimals);
    return box;
}

}  // namespace

// The combo box lists these in the same order, so a position here is also its index there.
const double StatePanel::SpeedFactors[] = {0.25, 0.5, 1, 2, 4, 8};

StatePanel::StatePanel(QWidget* parent) : QDockWidget(tr("Train and route state"), parent)
{
    // QMainWindow::saveState and restoreState know a dock by its object name, so changing it loses
    // the place saved for it.
    setObjectName("statePanel");
    auto* body = new QWidget(this);
    auto* outer = new QVBoxLayout(body);

    auto* clock = new QHBoxLayout;
    play_ = new QAction(tr("Play"), this);
    pause_ = new QAction(tr("Pause"), this);
    auto* playButton = new QToolButton(body);
    playButton->setDefaultAction(play_);
    auto* pauseButton = new QToolButton(body);
    pauseButton->setDefaultAction(pause_);
    factor_ = new QComboBox(body);
    for (const double f : SpeedFactors)
        factor_->addItem(QString("%1x").arg(f), f);
    // Index 2 is the factor 1: the clock starts out at real speed.
    factor_->setCurrentIndex(2);
    factor_->setToolTip(tr("How fast the clock runs"));
    time_ = new QLabel(body);
    clock->addWidget(playButton);
    clock->addWidget(pauseButton);
    clock->addWidget(factor_);
    clock->addWidget(time_, 1);
    outer->addLayout(clock);

    auto* form = new QFormLayout;
    speed_ = doubleBox(body, -400, 400, 5, 1);
    speed_->setSuffix(tr(" km/h"));
    acceleration_ = doubleBox(body, -10, 10, 0.1, 2);
    acceleration_->setSuffix(tr(" m/s²"));
    leftDoors_ = doubleBox(body, 0, 1, 0.1, 2);
    rightDoors_ = doubleBox(body, 0, 1, 0.1, 2);
    leftTarget_ = new QCheckBox(tr("opening"), body);
    rightTarget_ = new QCheckBox(tr("opening"), body);
    // readControls stores the item's data (-1, 0 or 1), not its index; index 1 is Neutral, with
    // data 0.
    reverser_ = new QComboBox(body);
    reverser_->addItem(tr("Backward"), -1);
    reverser_->addItem(tr("Neutral"), 0);
    reverser_->addItem(tr("Forward"), 1);
    reverser_->setCurrentIndex(1);
    power_ = new QSpinBox(body);
    power_->setRange(0, 99);
    brake_ = new QSpinBox(body);
    brake_->setRange(0, 99);
    pluginIndex_ = new QSpinBox(body);
    pluginIndex_->setRange(0, 9999);
    pluginValue_ = doubleBox(body, -1e6, 1e6, 1, 3);
    section_ = doubleBox(body, -1, 1000, 1, 0);
    trackDistance_ = doubleBox(body, -1e5, 1e5, 10, 1);
    trackDistance_->setSuffix(tr(" m"));

    const auto pair = [&](QWidget* a, QWidget* b) {
        auto* row = new QHBoxLayout;
        row->addWidget(a, 1);
        row->addWidget(b);
        return row;
    };
    form->addRow(tr("Speed"), speed_);
    form->addRow(tr("Acceleration"), acceleration_);
    form->addRow(tr("Left doors"), pair(leftDoors_, leftTarget_));
    form->addRow(tr("Right doors"), pair(rightDoors_, rightTarget_));
    form->addRow(tr("Reverser"), reverser_);
    form->addRow(tr("Power notch"), power_);
    form->addRow(tr("Brake notch"), brake_);
    form->addRow(tr("Plugin state"), pair(pluginIndex_, pluginValue_));
    form->addRow(tr("Section"), section_);
    form->addRow(tr("Track distance"), trackDistance_);
    outer->addLayout(form);
    auto* rest = new QPushButton(tr("Back to rest"), body);
    outer->addWidget(rest);
    outer->addWidget(new QLabel(tr("Cars (TrainCarNumber):"), body));
    cars_ = new QListWidget(body);
    outer->addWidget(cars_, 1);

    auto* scroll = new QScrollArea(this);
    scroll->setWidget(body);
    scroll->setWidgetResizable(true);
    setWidget(scroll);

    // One handler serves all the value controls, since readControls reads every one of them
    // whichever was edited. The 0 tells listeners that no clock time has gone.
    const auto onChange = [this] {
        guarded([&] {
            if (resetting_)
                return;
            readControls();
            emit changed(0);
        });
    };
    for (QDoubleSpinBox* box : {speed_, acceleration_, leftDoors_, rightDoors_, pluginValue_, section_, trackDistance_})
        connect(box, &QDoubleSpinBox::valueChanged, this, onChange);
    for (QSpinBox* box : {power_, brake_})
        connect(box, &QSpinBox::valueChanged, this, onChange);
    for (QCheckBox* box : {leftTarget_, rightTarget_})
        connect(box, &QCheckBox::toggled, this, onChange);
    connect(reverser_, &QComboBox::currentIndexChanged, this, onChange);
    // Another index shows what that plugin variable holds now.
    connect(pluginIndex_, &QSpinBox::valueChanged, this, [this](int index) {
        // Showing a stored value is not an edit: with its signals blocked, the value box does not
        // run the shared handler, so state_ stays as it is and no changed is emitted. An index
        // with no entry shows 0.
        guarded([&] {
            const auto it = state_.pluginState.find(index);
            const QSignalBlocker block(pluginValue_);
            pluginValue_->setValue(it == state_.pluginState.end() ? 0 : it->second);
        });
    });
    connect(play_, &QAction::triggered, this, [this] { guarded([&] { play(); }); });
    connect(pause_, &QAction::triggered, this, [this] { guarded([&] { pause(); }); });
    connect(rest, &QPushButton::clicked, this, [this] { guarded([&] { resetToRest(); }); });

    timer_.setInterval(FrameIntervalMs);
    // Qt's default coarse timer may be off by 5% of the interval; the precise one aims at the
    // millisecond, for even motion.
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, [this] {
        guarded([&] {
            const double seconds = double(sinceTick_.nsecsElapsed()) * 1e-9;
            // Restarted before advance runs, so the time that listeners of changed take counts
            // towards the next tick.
            sinceTick_.restart();
            // A tick 0.5 s late counts as 0.1 s; at factor 8 the clock then moves 0.8 s, not 4 s.
            advance(std::min(seconds, LongestTick));
        });
    });
    pause_->setEnabled(false);
    showTime();
}

void StatePanel::readControls()
{
    // From km/h to m/s: 90 in the box becomes 25.
    state_.speed = speed_->value() / 3.6;
    state_.acceleration = acceleration_->value();
    state_.leftDoors = leftDoors_->value();
    state_.rightDoors = rightDoors_->value();
    state_.leftDoorsTarget = leftTarget_->isChecked();
    state_.rightDoorsTarget = rightTarget_->isChecked();
    state_.reverser = reverser_->currentData().toInt();
    state_.powerNotch = power_->value();
    state_.brakeNotch = brake_->value();
    // A plugin variable set to 0 is as one never set.
    if (pluginValue_->value() != 0)
        state_.pluginState[pluginIndex_->value()] = pluginValue_->value();
    else
        state_.pluginState.erase(pluginIndex_->value());
    state_.section = section_->value();
    state_.trackDistance = trackDistance_->value();
}

// Emits nothing itself. The count is kept at 1 or more, so an empty list still gives a train of
// one car.
void StatePanel::setCars(const QStringList& cars)
{
    cars_->clear();
    cars_->addItems(cars);
    state_.cars = std::max<int>(1, int(cars.size()));
}

void StatePanel::play()
{
    // Started afresh, so the time spent paused does not count in the first tick.
    sinceTick_.start();
    timer_.start();
    play_->setEnabled(false);
    pause_->setEnabled(true);
}

void StatePanel::pause()
{
    timer_.stop();
    play_->setEnabled(true);
    pause_->setEnabled(false);
}

// A factor that is not in the list leaves the choice as it was.
void StatePanel::setSpeedFactor(double factor)
{
    const int index = factor_->findData(factor);
    if (index >= 0)
        factor_->setCurrentIndex(index);
}

double StatePanel::speedFactor() const { return factor_->currentData().toDouble(); }

// Works whether or not the timer runs. What is added and emitted is clock time: 0.1 real seconds
// at factor 4 give 0.4.
void StatePanel::advance(double realSeconds)
{
    const double elapsed = realSeconds * speedFactor();
    state_.time += elapsed;
    showTime();
    emit changed(elapsed);
}

void StatePanel::resetToRest()
{
    pause();
    {
        // Each setter below may fire the shared handler; without the flag, listeners would get a
        // run of changed signals with the controls only partly reset.
        resetting_ = true;
        for (QDoubleSpinBox* box :
             {speed_, acceleration_, leftDoors_, rightDoors_, pluginValue_, section_, trackDistance_})
            box->setValue(0);
        power_->setValue(0);
        brake_->setValue(0);
        pluginIndex_->setValue(0);
        leftTarget_->setChecked(false);
        rightTarget_->setChecked(false);
        reverser_->setCurrentIndex(1);
        resetting_ = false;
    }
    // The car count comes from setCars and not from a control, so it outlives the fresh state.
    const int cars = state_.cars;
    state_ = TrainState{};
    state_.cars = cars;
    showTime();
    emit wentToRest();
}

void StatePanel::showTime()
{
    // 3725.5 s shows as 01:02:05.5. Tenths are cut off, not rounded, and the hours wrap after a
    // day, so 90000 s shows as 01:00:00.0 while state_.time itself keeps growing.
    const double t = state_.time;
    const int whole = int(std::floor(t));
    time_->setText(tr("%1:%2:%3.%4")
                       .arg(whole / 3600 % 24, 2, 10, QChar('0'))
                       .arg(whole / 60 % 60, 2, 10, QChar('0'))
                       .arg(whole % 60, 2, 10, QChar('0'))
                       .arg(int((t - whole) * 10)));
}

}  // namespace morvel
