#pragma once
// The panel of train and route state that animated objects read, and the clock that moves
// their time: everything at rest (0, the time at midnight) until the user changes it. Speed is
// set in km/h and kept in m/s as the scripts read it.

#include "animation/trainstate.h"

#include <QDockWidget>
#include <QElapsedTimer>
#include <QStringList>
#include <QTimer>

class QAction;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QListWidget;
class QSpinBox;

namespace morvel {

class StatePanel : public QDockWidget {
    Q_OBJECT
public:
    explicit StatePanel(QWidget* parent = nullptr);

    const TrainState& state() const { return state_; }

    // The cars of the train shown, from the front (TrainCarNumber 0 first); none for an object.
    void setCars(const QStringList& cars);

    // The clock: while playing it moves time on at the frame rate, by the real seconds gone
    // times the speed factor.
    void play();
    void pause();
    bool playing() const { return timer_.isActive(); }
    void setSpeedFactor(double factor);  // one of SpeedFactors
    double speedFactor() const;
    static const double SpeedFactors[];
    // Moves the clock on by realSeconds as a tick of the timer would (the tests' seam).
    void advance(double realSeconds);
    // Every value back to rest and the clock to midnight, paused.
    void resetToRest();

    QAction* playAction() const { return play_; }
    QAction* pauseAction() const { return pause_; }
    QDoubleSpinBox* speedBox() const { return speed_; }
    QDoubleSpinBox* accelerationBox() const { return acceleration_; }
    QDoubleSpinBox* leftDoorsBox() const { return leftDoors_; }
    QDoubleSpinBox* rightDoorsBox() const { return rightDoors_; }
    QCheckBox* leftDoorsTargetBox() const { return leftTarget_; }
    QCheckBox* rightDoorsTargetBox() const { return rightTarget_; }
    QComboBox* reverserBox() const { return reverser_; }
    QSpinBox* powerNotchBox() const { return power_; }
    QSpinBox* brakeNotchBox() const { return brake_; }
    QSpinBox* pluginIndexBox() const { return pluginIndex_; }
    QDoubleSpinBox* pluginValueBox() const { return pluginValue_; }
    QDoubleSpinBox* sectionBox() const { return section_; }
    QDoubleSpinBox* trackDistanceBox() const { return trackDistance_; }
    QListWidget* carList() const { return cars_; }

signals:
    // The state changed; elapsed is the seconds of the clock gone since the last change (0 when
    // only a value of the panel changed).
    void changed(double elapsed);
    // Everything went back to rest: what moves starts afresh (its values and springs too).
    void wentToRest();

private:
    void readControls();
    void showTime();

    TrainState state_;
    QAction* play_ = nullptr;
    QAction* pause_ = nullptr;
    QComboBox* factor_ = nullptr;
    QLabel* time_ = nullptr;
    QDoubleSpinBox* speed_ = nullptr;
    QDoubleSpinBox* acceleration_ = nullptr;
    QDoubleSpinBox* leftDoors_ = nullptr;
    QDoubleSpinBox* rightDoors_ = nullptr;
    QCheckBox* leftTarget_ = nullptr;
    QCheckBox* rightTarget_ = nullptr;
    QComboBox* reverser_ = nullptr;
    QSpinBox* power_ = nullptr;
    QSpinBox* brake_ = nullptr;
    QSpinBox* pluginIndex_ = nullptr;
    QDoubleSpinBox* pluginValue_ = nullptr;
    QDoubleSpinBox* section_ = nullptr;
    QDoubleSpinBox* trackDistance_ = nullptr;
    QListWidget* cars_ = nullptr;
    bool resetting_ = false;
    QTimer timer_;
    QElapsedTimer sinceTick_;
};

}  // namespace morvel
