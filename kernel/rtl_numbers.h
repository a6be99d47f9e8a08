// Integer parsing and printing, byte swaps and 64-bit arithmetic of the
// runtime library.
#pragma once

void bridge_RtlCharToInteger();
void bridge_RtlUnicodeStringToInteger();
void bridge_RtlIntegerToChar();
void bridge_RtlIntegerToUnicodeString();
void bridge_RtlUlongByteSwap();
void bridge_RtlUshortByteSwap();
void bridge_RtlExtendedIntegerMultiply();
void bridge_RtlExtendedLargeIntegerDivide();
void bridge_RtlExtendedMagicDivide();
