#pragma once
// The output files of a five-point run at 100 MHz from -10 to 10 ppm, byte for byte: the
// XY and the spc file written for it.

inline constexpr const char* kFivePointXy =
    "  -1000.0000000   0.500\r\n"
    "   -500.0000000   1.000\r\n"
    "      0.0000000   4.000\r\n"
    "    500.0000000   2.000\r\n"
    "   1000.0000000   0.250\r\n";

inline constexpr const char* kFivePointSpc =
    "5\r\n"
    " 1.00000000000000E+0001 -5.00000000000000E+0000 -1.00000000000000E+0003  5.00000000000000E+0002\r\n"
    " 3.75000000000000E+0000 0.0\r\n"
    " 6.66666666666667E-0002  5.33333333333333E-0001  1.06666666666667E+0000  2.66666666666667E-0001  "
    "1.33333333333333E-0001\r\n"
    "//////////////////\r\n"
    "/// Conditions ///\r\n"
    "//////////////////\r\n"
    "Spin file = Spin.dat\r\n"
    "Freq. Start/ppm = -10.0\r\n"
    "Freq. Last/ppm = 10.0\r\n"
    "Larmour/MHz =  1.00000000000000E+0002\r\n"
    "Site # = 2\r\n"
    "Rate/Hz = 564.67\r\n"
    "Calc. Point = 5\r\n";
