#pragma once
// The variables a function script may read, by the names the simulator knows them (in any letter
// case). Each has a plain form ("speed") and, where the simulator has one, an indexed form
// ("speed[carIndex]", "pluginState[i]"). value, delta and currentState belong to the script
// itself and are not listed here.

#include <optional>
#include <span>
#include <string_view>

namespace morvel {

enum class FunctionVariable {
    // time and camera
    Time, Hour, Minute, Second, CameraDistance, CameraXDistance, CameraYDistance, CameraZDistance,
    BillboardX, BillboardY, CameraMode,
    // train, general
    PlayerTrain, Cars, CarNumber, Destination, Length, Speed, Speedometer, Acceleration,
    AccelerationMotor, Distance, PlayerDistance, TrackDistance, PlayerTrackDistance,
    FrontAxleCurveRadius, RearAxleCurveRadius, CurveRadius, CurveCant, Pitch, Odometer,
    // doors
    Doors, LeftDoors, RightDoors, LeftDoorsTarget, RightDoorsTarget, LeftDoorButton,
    RightDoorButton, PilotLamp, PassAlarm, StationAdjustAlarm, Headlights,
    // handles and brakes
    ReverserNotch, PowerNotch, PowerNotches, BrakeNotch, BrakeNotches, BrakeNotchLinear,
    BrakeNotchesLinear, LocoBrakeNotch, LocoBrakeNotches, EmergencyBrake, HasAirBrake, HoldBrake,
    HasHoldBrake, ConstSpeed, HasConstSpeed, MainReservoir, EqualizingReservoir,
    EmergencyReservoir, BrakePipe, BrakeCylinder, StraightAirPipe,
    // horns
    Klaxon, PrimaryKlaxon, SecondaryKlaxon, MusicKlaxon,
    // safety systems, stations, signals
    HasPlugin, PluginState, Timetable, Panel2Timetable, DistanceNextStation, DistanceLastStation,
    StopsNextStation, DistanceStation, StopsStation, TerminalStation, NextStation,
    NextStationStop, RouteLimit, Section, SectionLimit,
    // weather, engine, power supply
    RainDrop, SnowFlake, WiperPosition, WiperState, Brightness, WheelRadius, WheelSlip, Sanders,
    SandLevel, SandShots, DriverSupervisionDevice, AmbientTemperature, FrontCoupler,
    EngineRunning, EngineRpm, EnginePower, FuelLevel, Amps, PantographState, OverheadVolts,
    ThirdRailVolts, FourthRailVolts, OverheadHeight, ThirdRailHeight, FourthRailHeight, OverheadAC,
    ThirdRailAC, FourthRailAC, OverheadAmps, ThirdRailAmps, FourthRailAmps, CylinderCocksState,
    Count
};

struct FunctionVariableInfo {
    FunctionVariable variable;
    std::string_view name;  // as the documentation spells it; matched in any letter case
    bool plain = true;      // may be read without an index
    bool indexed = false;   // may be read with one: name[i]
};

// Every name, aliases included ("horn" and "klaxon" are one variable).
std::span<const FunctionVariableInfo> functionVariables();

// The entry of a name in any letter case, or nothing for a name the simulator does not know.
std::optional<FunctionVariableInfo> findFunctionVariable(std::string_view name);

// The documentation's spelling of a variable.
std::string_view functionVariableName(FunctionVariable variable);

}  // namespace morvel
