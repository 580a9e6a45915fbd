#!/usr/bin/env python3
"""Makes the example temperature series of examples/series from stated activation parameters.

Two sites exchange (the spin system in sites.dat); at each temperature the rate follows
the Eyring equation for DH and DS below, the sites' shifts drift linearly with temperature,
each spectrum gets its own small referencing offset and extra line width, its own scale
and baseline, and Gaussian noise of NOISE times its highest point. The lineshape is
computed here, independently of the program: -10000 Re(1^T A^-1 P) with
A = R - i diag(2 pi (Ome_j - nu)), R the exchange and relaxation matrix, solved in closed
form for two sites. Standard library only; run it from anywhere:

    python3 examples/series/make_series.py
"""

import cmath
import math
import os
import random

DH = 62.0            # kJ/mol
DS = -4.0            # J/(mol K)
NOISE = 0.01         # of each spectrum's highest point
DRIFT = (0.0008, -0.0004)   # ppm/K of each site, about the mean temperature
TEMPERATURES = [280 + 10 * i for i in range(10)]   # K
SEED = 2024

LARMOR = 400.0       # MHz
SHIFTS = (3.00, 3.50)  # ppm at the mean temperature
POPULATIONS = (0.45, 0.55)
T2 = (0.1, 0.1)      # s
FROM_HZ, TO_HZ, POINTS = 1080.0, 1520.0, 1000

K_B, H, N_A = 1.380649e-23, 6.62607015e-34, 6.02214076e23
R_GAS = K_B * N_A


def eyring_rate(T):
    return K_B * T / H * math.exp(DS / R_GAS) * math.exp(-DH * 1000 / (R_GAS * T))


def two_site_absorption(nu, k, ome, extra_width):
    """-10000 Re(1^T A^-1 P) for two sites, the forward rate k from site 1 to site 2."""
    p1, p2 = POPULATIONS[0] / sum(POPULATIONS), POPULATIONS[1] / sum(POPULATIONS)
    k12, k21 = k, k * p1 / p2
    r1 = 1 / T2[0] + math.pi * extra_width
    r2 = 1 / T2[1] + math.pi * extra_width
    m00 = complex(-r1 - k12, -2 * math.pi * (ome[0] - nu))
    m11 = complex(-r2 - k21, -2 * math.pi * (ome[1] - nu))
    m01, m10 = k21, k12
    det = m00 * m11 - m01 * m10
    return (-10000 * ((m11 - m10) * p1 + (m00 - m01) * p2) / det).real


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    rng = random.Random(SEED)
    mean_T = sum(TEMPERATURES) / len(TEMPERATURES)
    with open(os.path.join(here, "sites.dat"), "w", newline="\n") as f:
        f.write("2 sites, shifts at %g K\n%g\n" % (mean_T, LARMOR))
        for j in range(2):
            f.write("%g %g %g\n" % (SHIFTS[j], POPULATIONS[j], T2[j]))
        f.write("exchange coefficient\n1\n")

    header = ("# Made by make_series.py from dH = %g kJ/mol, dS = %g J/(mol K), Gaussian noise of %g %% of each\n"
              "# spectrum's highest point, site shifts drifting by %g and %g ppm/K, small offsets and extra widths.\n"
              "# Lines: spectrum (two columns, Hz) and its temperature in kelvin.\n"
              % (DH, DS, 100 * NOISE, DRIFT[0], DRIFT[1]))
    lines = [header]
    for index, T in enumerate(TEMPERATURES):
        k = eyring_rate(T)
        offset = rng.uniform(-0.5, 0.5)
        extra_width = rng.uniform(0.2, 1.0)
        ome = [(SHIFTS[j] + DRIFT[j] * (T - mean_T)) * LARMOR + offset for j in range(2)]
        nus = [FROM_HZ + (TO_HZ - FROM_HZ) * p / (POINTS - 1) for p in range(POINTS)]
        clean = [two_site_absorption(nu, k, ome, extra_width) for nu in nus]
        scale = rng.uniform(0.5, 2.0)
        baseline = rng.uniform(-5, 5)
        top = scale * max(clean)
        name = "T%d.txt" % T
        with open(os.path.join(here, name), "w", newline="\n") as f:
            f.write("# %g K, k = %.6g s^-1 (made by make_series.py)\n" % (T, k))
            for nu, s in zip(nus, clean):
                f.write("%.3f %.6g\n" % (nu, scale * s + baseline + rng.gauss(0, NOISE * top)))
        lines.append("%s %g\n" % (name, T))
    with open(os.path.join(here, "series.list"), "w", newline="\n") as f:
        f.writelines(lines)


if __name__ == "__main__":
    main()
