#!/usr/bin/env python3
"""Makes the drifting series of examples/series/drift, whose spin-system file holds the
shifts as a user reads them: at the lowest temperature, where the lines are resolved.

Two N-methyl singlets of equal population, 22 Hz apart at 330 K and 400 MHz, exchange as
an amide bond rotates; their shifts drift by -0.0004 and +0.0003 ppm/K, so that at the
series' mean temperature they lie 36 Hz apart, not 22. The rate follows the Eyring
equation for DH and DS below; each spectrum gets its own scale and baseline and Gaussian
noise of NOISE times its highest point. The lineshape is computed here, independently of
the program, as make_series.py computes it. Standard library only; run it from anywhere:

    python3 examples/series/make_drift_series.py
"""

import math
import os
import random

from make_series import K_B, H, R_GAS

DH = 78.0            # kJ/mol
DS = 3.7             # J/(mol K)
NOISE = 0.01         # of each spectrum's highest point
DRIFT = (-0.0004, 0.0003)   # ppm/K of each site
TEMPERATURES = [330 + 70 * i / 9 for i in range(10)]   # K
SEED = 330

LARMOR = 400.0       # MHz
SHIFTS = (2.900, 2.955)  # ppm at the lowest temperature, 22 Hz apart
POPULATIONS = (0.5, 0.5)
T2 = (0.2, 0.2)      # s
FROM_HZ, TO_HZ, POINTS = 1120.0, 1220.0, 1000


def eyring_rate(T):
    return K_B * T / H * math.exp(DS / R_GAS) * math.exp(-DH * 1000 / (R_GAS * T))


def two_site_absorption(nu, k, ome):
    """-10000 Re(1^T A^-1 P) for two sites, the forward rate k from site 1 to site 2."""
    p1, p2 = POPULATIONS
    k12, k21 = k, k * p1 / p2
    m00 = complex(-1 / T2[0] - k12, -2 * math.pi * (ome[0] - nu))
    m11 = complex(-1 / T2[1] - k21, -2 * math.pi * (ome[1] - nu))
    det = m00 * m11 - k21 * k12
    return (-10000 * ((m11 - k12) * p1 + (m00 - k21) * p2) / det).real


def main():
    here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "drift")
    os.makedirs(here, exist_ok=True)
    rng = random.Random(SEED)
    lowest = TEMPERATURES[0]
    with open(os.path.join(here, "sites.dat"), "w", newline="\n") as f:
        f.write("2 N-methyl sites, shifts read at %g K\n%g\n" % (lowest, LARMOR))
        for j in range(2):
            f.write("%g %g %g\n" % (SHIFTS[j], POPULATIONS[j], T2[j]))
        f.write("exchange coefficient\n1\n")
    lines = ["# Made by make_drift_series.py from dH = %g kJ/mol, dS = %g J/(mol K), noise %g %%,\n"
             "# shifts drifting by %g and %g ppm/K from those of sites.dat at %g K.\n"
             % (DH, DS, 100 * NOISE, DRIFT[0], DRIFT[1], lowest)]
    for T in TEMPERATURES:
        k = eyring_rate(T)
        ome = [(SHIFTS[j] + DRIFT[j] * (T - lowest)) * LARMOR for j in range(2)]
        nus = [FROM_HZ + (TO_HZ - FROM_HZ) * p / (POINTS - 1) for p in range(POINTS)]
        clean = [two_site_absorption(nu, k, ome) for nu in nus]
        scale = rng.uniform(0.5, 2.0)
        baseline = rng.uniform(-5, 5)
        top = scale * max(clean)
        name = "T%.1f.txt" % T
        with open(os.path.join(here, name), "w", newline="\n") as f:
            f.write("# %.4g K, k = %.6g s^-1 (made by make_drift_series.py)\n" % (T, k))
            for nu, s in zip(nus, clean):
                f.write("%.3f %.6g\n" % (nu, scale * s + baseline + rng.gauss(0, NOISE * top)))
        lines.append("%s %.6g\n" % (name, T))
    with open(os.path.join(here, "series.list"), "w", newline="\n") as f:
        f.writelines(lines)


if __name__ == "__main__":
    main()
