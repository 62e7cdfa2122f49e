// The chart's control law alone: the yardstick of the step benchmark and
// the zone the read-and-write program writes.
#pragma once

inline double control_zone(double P_g, double P_r, double Omega_g, double LastControlZone, double Omega_nom,
                           double Omega_delta) {
    if (LastControlZone == 0.0) return (P_r <= P_g || Omega_nom <= Omega_g) ? 1.0 : 0.0;
    return (Omega_nom - Omega_delta > Omega_g) ? 0.0 : 1.0;
}
