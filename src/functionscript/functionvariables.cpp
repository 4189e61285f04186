/*
 * Maps the variable names that scripts use to FunctionVariable values and back, through one
 * constant table that the lookups scan from the top. Going from name to variable ignores ASCII
 * letter case and accepts aliases; going back gives the first name listed for the variable, so
 * "horn" becomes Klaxon and returns as "klaxon". The order of rows therefore matters wherever a
 * variable has more than one name. Nothing here changes at run time, so the functions need no
 * setup and can be called in any order.
 */
#include "functionscript/functionvariables.h"

#include <array>
#include <cstddef>

namespace morvel {

namespace {

// One row per spelling, not per variable: LeftDoorButton has three rows, and the first of them
// supplies the name that functionVariableName gives back, so a new alias belongs below the
// existing row. The two flags follow how the name may be written: speed has both, as in "speed >
// 5" and "speed[0]", time has only the first, and pluginState only the second, as in
// "pluginState[271]". Names must stay distinct even when letter case is ignored, because a later
// duplicate would never be found.
constexpr FunctionVariableInfo kVariables[] = {
    {FunctionVariable::Time, "time", true, false},
    {FunctionVariable::Hour, "hour", true, false},
    {FunctionVariable::Minute, "minute", true, false},
    {FunctionVariable::Second, "second", true, false},
    {FunctionVariable::CameraDistance, "cameraDistance", true, false},
    {FunctionVariable::CameraXDistance, "cameraXDistance", true, false},
    {FunctionVariable::CameraYDistance, "cameraYDistance", true, false},
    {FunctionVariable::CameraZDistance, "cameraZDistance", true, false},
    {FunctionVariable::BillboardX, "billboardX", true, false},
    {FunctionVariable::BillboardY, "billboardY", true, false},
    {FunctionVariable::CameraMode, "cameraMode", true, false},
    {FunctionVariable::PlayerTrain, "playerTrain", true, false},
    {FunctionVariable::Cars, "cars", true, false},
    {FunctionVariable::CarNumber, "carNumber", true, false},
    {FunctionVariable::Destination, "destination", true, false},
    {FunctionVariable::Length, "length", true, false},
    {FunctionVariable::Speed, "speed", true, true},
    {FunctionVariable::Speedometer, "speedometer", true, true},
    {FunctionVariable::Acceleration, "acceleration", true, true},
    {FunctionVariable::AccelerationMotor, "accelerationMotor", true, true},
    {FunctionVariable::Distance, "distance", true, true},
    {FunctionVariable::PlayerDistance, "playerDistance", true, false},
    {FunctionVariable::TrackDistance, "trackDistance", true, true},
    {FunctionVariable::PlayerTrackDistance, "playerTrackDistance", true, false},
    {FunctionVariable::FrontAxleCurveRadius, "frontAxleCurveRadius", true, true},
    {FunctionVariable::RearAxleCurveRadius, "rearAxleCurveRadius", true, true},
    {FunctionVariable::CurveRadius, "curveRadius", true, true},
    {FunctionVariable::CurveCant, "curveCant", true, true},
    {FunctionVariable::Pitch, "pitch", true, true},
    {FunctionVariable::Odometer, "odometer", true, true},
    {FunctionVariable::Doors, "doors", true, true},
    {FunctionVariable::LeftDoors, "leftDoors", true, true},
    {FunctionVariable::RightDoors, "rightDoors", true, true},
    {FunctionVariable::LeftDoorsTarget, "leftDoorsTarget", true, true},
    {FunctionVariable::RightDoorsTarget, "rightDoorsTarget", true, true},
    {FunctionVariable::LeftDoorButton, "leftDoorButton", true, false},
    {FunctionVariable::LeftDoorButton, "leftDoorsButton", true, false},
    {FunctionVariable::LeftDoorButton, "doorButtonL", true, false},
    {FunctionVariable::RightDoorButton, "rightDoorButton", true, false},
    {FunctionVariable::RightDoorButton, "rightDoorsButton", true, false},
    {FunctionVariable::RightDoorButton, "doorButtonR", true, false},
    {FunctionVariable::PilotLamp, "pilotLamp", true, false},
    {FunctionVariable::PassAlarm, "passAlarm", true, false},
    {FunctionVariable::StationAdjustAlarm, "stationAdjustAlarm", true, false},
    {FunctionVariable::Headlights, "headlights", true, false},
    {FunctionVariable::ReverserNotch, "reverserNotch", true, false},
    {FunctionVariable::PowerNotch, "powerNotch", true, false},
    {FunctionVariable::PowerNotches, "powerNotches", true, false},
    {FunctionVariable::BrakeNotch, "brakeNotch", true, false},
    {FunctionVariable::BrakeNotches, "brakeNotches", true, false},
    {FunctionVariable::BrakeNotchLinear, "brakeNotchLinear", true, false},
    {FunctionVariable::BrakeNotchesLinear, "brakeNotchesLinear", true, false},
    {FunctionVariable::LocoBrakeNotch, "locoBrakeNotch", true, false},
    {FunctionVariable::LocoBrakeNotch, "locoBrake", true, false},
    {FunctionVariable::LocoBrakeNotches, "locoBrakeNotches", true, false},
    {FunctionVariable::EmergencyBrake, "emergencyBrake", true, false},
    {FunctionVariable::HasAirBrake, "hasAirBrake", true, false},
    {FunctionVariable::HoldBrake, "holdBrake", true, false},
    {FunctionVariable::HasHoldBrake, "hasHoldBrake", true, false},
    {FunctionVariable::ConstSpeed, "constSpeed", true, false},
    {FunctionVariable::HasConstSpeed, "hasConstSpeed", true, false},
    {FunctionVariable::MainReservoir, "mainReservoir", true, true},
    {FunctionVariable::EqualizingReservoir, "equalizingReservoir", true, true},
    {FunctionVariable::EmergencyReservoir, "emergencyReservoir", true, true},
    {FunctionVariable::BrakePipe, "brakePipe", true, true},
    {FunctionVariable::BrakeCylinder, "brakeCylinder", true, true},
    {FunctionVariable::StraightAirPipe, "straightAirPipe", true, true},
    {FunctionVariable::Klaxon, "klaxon", true, false},
    {FunctionVariable::Klaxon, "horn", true, false},
    {FunctionVariable::PrimaryKlaxon, "primaryKlaxon", true, false},
    {FunctionVariable::PrimaryKlaxon, "primaryHorn", true, false},
    {FunctionVariable::SecondaryKlaxon, "secondaryKlaxon", true, false},
    {FunctionVariable::SecondaryKlaxon, "secondaryHorn", true, false},
    {FunctionVariable::MusicKlaxon, "musicKlaxon", true, false},
    {FunctionVariable::MusicKlaxon, "musicHorn", true, false},
    {FunctionVariable::HasPlugin, "hasPlugin", true, false},
    {FunctionVariable::PluginState, "pluginState", false, true},
    {FunctionVariable::PluginState, "ats", false, true},
    {FunctionVariable::Timetable, "timetable", true, false},
    {FunctionVariable::Panel2Timetable, "panel2timetable", true, false},
    {FunctionVariable::DistanceNextStation, "distanceNextStation", true, false},
    {FunctionVariable::DistanceLastStation, "distanceLastStation", true, false},
    {FunctionVariable::StopsNextStation, "stopsNextStation", true, false},
    {FunctionVariable::DistanceStation, "distanceStation", false, true},
    {FunctionVariable::StopsStation, "stopsStation", false, true},
    {FunctionVariable::TerminalStation, "terminalStation", true, false},
    {FunctionVariable::NextStation, "nextStation", true, false},
    {FunctionVariable::NextStationStop, "nextStationStop", true, false},
    {FunctionVariable::RouteLimit, "routeLimit", true, false},
    {FunctionVariable::Section, "section", true, false},
    {FunctionVariable::SectionLimit, "sectionLimit", true, false},
    {FunctionVariable::RainDrop, "rainDrop", false, true},
    {FunctionVariable::SnowFlake, "snowFlake", false, true},
    {FunctionVariable::WiperPosition, "wiperPosition", true, false},
    {FunctionVariable::WiperState, "wiperState", true, false},
    {FunctionVariable::Brightness, "brightness", false, true},
    {FunctionVariable::WheelRadius, "wheelRadius", true, true},
    {FunctionVariable::WheelSlip, "wheelSlip", true, true},
    {FunctionVariable::Sanders, "sanders", true, false},
    {FunctionVariable::SandLevel, "sandLevel", true, false},
    {FunctionVariable::SandShots, "sandShots", true, false},
    {FunctionVariable::DriverSupervisionDevice, "driverSupervisionDevice", true, false},
    {FunctionVariable::DriverSupervisionDevice, "dsd", true, false},
    {FunctionVariable::AmbientTemperature, "ambientTemperature", true, false},
    {FunctionVariable::FrontCoupler, "frontCoupler", true, true},
    {FunctionVariable::EngineRunning, "engineRunning", true, true},
    {FunctionVariable::EngineRpm, "engineRpm", true, true},
    {FunctionVariable::EnginePower, "enginePower", false, true},
    {FunctionVariable::FuelLevel, "fuelLevel", true, true},
    {FunctionVariable::Amps, "amps", true, true},
    {FunctionVariable::PantographState, "pantographState", true, true},
    {FunctionVariable::OverheadVolts, "overheadVolts", true, true},
    {FunctionVariable::ThirdRailVolts, "thirdRailVolts", true, true},
    {FunctionVariable::FourthRailVolts, "fourthRailVolts", true, true},
    {FunctionVariable::OverheadHeight, "overheadHeight", true, true},
    {FunctionVariable::ThirdRailHeight, "thirdRailHeight", true, true},
    {FunctionVariable::FourthRailHeight, "fourthRailHeight", true, true},
    {FunctionVariable::OverheadAC, "overheadAC", true, false},
    {FunctionVariable::ThirdRailAC, "thirdRailAC", true, false},
    {FunctionVariable::FourthRailAC, "fourthRailAC", true, false},
    {FunctionVariable::OverheadAmps, "overheadAmps", true, true},
    {FunctionVariable::ThirdRailAmps, "thirdRailAmps", true, true},
    {FunctionVariable::FourthRailAmps, "fourthRailAmps", true, true},
    {FunctionVariable::CylinderCocksState, "cylinderCocksState", false, true},
};

// Folds only A to Z, by hand, so the result doesn't depend on the locale as std::tolower would.
// Other bytes, including those of UTF-8 sequences, must match exactly.
bool sameIgnoringAsciiCase(std::string_view a, std::string_view b)
{
    // This has to come before the loop, which uses one index for both strings and would otherwise
    // read past the end of a shorter b. It also keeps a prefix from matching: "speed" (5
    // characters) is not "speedometer" (11).
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Copies, so that folding leaves the viewed text untouched.
        char x = a[i], y = b[i];
        // The range test limits the shift to letters. Without it '[' (91) would become '{' (123)
        // and the two would compare equal. For 'S' the sum is 83 - 65 + 97 = 115, which is 's'; it
        // is computed as int, hence the cast back to char.
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x - 'A' + 'a');
        // Both sides are folded because the table's own names contain capitals: "CARNUMBER" and
        // "carNumber" meet at "carnumber".
        if (y >= 'A' && y <= 'Z')
            y = static_cast<char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    // Also reached for two empty strings, which count as equal.
    return true;
}

}  // namespace

// Gives a view of the table itself, aliases included, so a caller that lists variables meets
// LeftDoorButton three times and has to skip repeats if it wants each one once.
std::span<const FunctionVariableInfo> functionVariables()
{
    // The array has static storage duration, so the span stays valid for the whole run and nothing
    // is copied.
    return kVariables;
}

// Looks up a complete name, without brackets or surrounding spaces: "speed[0]" matches no row, so
// the index must be split off first. The caller gets a copy of the row, whose name is the table's
// spelling and not the one passed in.
std::optional<FunctionVariableInfo> findFunctionVariable(std::string_view name)
{
    // A linear scan with a string comparison per row; a result needed repeatedly is better kept
    // than looked up again for each picture.
    for (const FunctionVariableInfo& info : kVariables) {
        if (sameIgnoringAsciiCase(info.name, name))
            return info;
    }
    // An unknown name ends here, as does an empty one, since no row has an empty name. The caller
    // must test the optional before using it.
    return std::nullopt;
}

// The inverse of findFunctionVariable, except that aliases collapse: "doorButtonR" finds
// RightDoorButton, which comes back as "rightDoorButton". The view refers to a string literal, so
// it may be kept without copying.
std::string_view functionVariableName(FunctionVariable variable)
{
    for (const FunctionVariableInfo& info : kVariables) {
        // Stopping at the first match is what makes the topmost row the preferred spelling; moving
        // "ats" above "pluginState" would change the name returned for PluginState.
        if (info.variable == variable)
            return info.name;
    }
    // Reached only for a value without a row, such as an enumerator added without extending the
    // table. The result is then an empty view, not an error, so callers that print it show
    // nothing.
    return {};
}

}  // namespace morvel
