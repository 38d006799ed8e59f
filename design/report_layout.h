// report_layout.h: the lines of the report that other programs read back.
//
// The report is a file format: velkor-nec finds its designs by these
// labels and reads the numbers from these columns.  Writer and reader both
// take them from here, so a label or a width is spelled once.  Every label
// starts with the blank the dialogue puts before each line.
#pragma once

#include <cstddef>

namespace velkor::report_layout {

// A field Fw.d (or Iw, with d 0): its width in columns and its decimals.
struct Field {
    int w;
    int d;
};

// ---------------------------------------------------------------------------
// The header of a pass with a new band.

// The band as typed (possibly high first): label, F8.2, 2X, F8.2.
constexpr const char* kBand = " Lower, Upper Frequency (MHz):";
constexpr Field kBandField{8, 2};
constexpr int kBandGap = 2;

// The length unit: label, then its four-character name (A4).
constexpr const char* kUnits = " Length units:";
constexpr int kUnitWidth = 4;

// ---------------------------------------------------------------------------
// The design summary (console and report), then the element count.

constexpr const char* kScalingFactor = " Scaling Factor = ";
constexpr Field kScalingFactorField{6, 3};
constexpr const char* kSpacingConstant = " Spacing Constant = ";
constexpr Field kSpacingConstantField{6, 4};
constexpr const char* kHalfApexAngle = " Half Apex Angle = ";
constexpr Field kHalfApexAngleField{7, 2};
constexpr const char* kBandwidth = " Bandwidth = ";
constexpr Field kBandwidthField{7, 2};
constexpr const char* kElementsRequired = " Number of Elements Required = ";
constexpr Field kElementsRequiredField{5, 1};
// The count chosen (report only): label, I4.
constexpr const char* kElements = " Number of Elements:";
constexpr Field kElementsField{4, 0};

// ---------------------------------------------------------------------------
// The element table: an empty line, two heading lines, an empty line, a row
// an element, an empty line and the total length.

constexpr const char* kTableHead1 = "      Element                Apex";
constexpr const char* kTableHead2 = " NO   Length    Spacing   Distance";

// A row: I3, 2X, F8.3, 2X, F8.3, 2X, F8.3 (number, length, spacing, apex
// distance); the last row has blanks where its spacing and the gaps around
// it stand.  Columns counted from 0.
constexpr Field kNumberField{3, 0};
constexpr Field kLengthField{8, 3};
constexpr int kRowGap = 2;
constexpr int kLengthColumn = kNumberField.w + kRowGap;                  // 5
constexpr int kSpacingColumn = kLengthColumn + kLengthField.w + kRowGap;  // 15
constexpr int kDistanceColumn = kSpacingColumn + kLengthField.w + kRowGap;  // 25
constexpr int kRowWidth = kDistanceColumn + kLengthField.w;             // 33
// The blanks of the last row between its length and its apex distance.
constexpr int kLastRowGap = kDistanceColumn - (kLengthColumn + kLengthField.w);  // 12

constexpr const char* kTotalLength = " Total Length = ";
constexpr Field kTotalLengthField{9, 3};

// ---------------------------------------------------------------------------
// The headings of the impedance tasks (report only): the task line, then
// label, F7.4 (the radius), 2X, the given impedance's label, F7.2.

constexpr const char* kTask3 = " Task 3: Antenna Impedance";
constexpr const char* kTask4 = " Task 4: Feed Impedance";
constexpr const char* kElementRadius = " Element Radius:";
constexpr Field kElementRadiusField{7, 4};
constexpr int kImpedanceGap = 2;
constexpr const char* kFeedImpedance = " Feed Impedance:";
constexpr const char* kAntennaImpedance = " Antenna Impedance:";
constexpr Field kGivenImpedanceField{7, 2};

}  // namespace velkor::report_layout
