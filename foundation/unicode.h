#ifndef FOUNDATION_UNICODE_H
#define FOUNDATION_UNICODE_H

// Simple case foldings of Unicode 3.2 (statuses C and S, BMP), sorted by kCaseUpper.
enum { kCaseTableSize = 724 };
extern const unsigned short kCaseUpper[kCaseTableSize];
extern const unsigned short kCaseLower[kCaseTableSize];

#endif
