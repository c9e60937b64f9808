#pragma once
// Register offsets and bits of the 8250 family (8250, 16450, 16550), as in the data sheets.

#include <cstdint>

namespace varlisk::uart {

// Offsets from the base address.
inline constexpr uint16_t kData = 0;             // RBR read, THR write; DLL while DLAB is set
inline constexpr uint16_t kInterruptEnable = 1;  // IER; DLM while DLAB is set
inline constexpr uint16_t kInterruptId = 2;      // IIR read, FCR write (16550)
inline constexpr uint16_t kLineControl = 3;      // LCR
inline constexpr uint16_t kModemControl = 4;     // MCR
inline constexpr uint16_t kLineStatus = 5;       // LSR
inline constexpr uint16_t kModemStatus = 6;      // MSR
inline constexpr uint16_t kScratch = 7;          // SCR (16450, 16550)
inline constexpr uint16_t kRegisterCount = 8;

// IER: which causes may raise the interrupt line.
inline constexpr uint8_t kIerReceivedData = 0x01;      // a character (or FIFO level) is ready
inline constexpr uint8_t kIerTransmitterEmpty = 0x02;  // the holding register became empty
inline constexpr uint8_t kIerLineStatus = 0x04;        // overrun, parity, framing or break
inline constexpr uint8_t kIerModemStatus = 0x08;       // a delta bit in MSR
inline constexpr uint8_t kIerWritable = 0x0F;          // bits 4-7 always read 0

// IIR: bit 0 clear means a cause is pending; bits 1-3 say which, highest priority first.
inline constexpr uint8_t kIirNonePending = 0x01;
inline constexpr uint8_t kIirLineStatus = 0x06;
inline constexpr uint8_t kIirReceivedData = 0x04;
inline constexpr uint8_t kIirCharacterTimeout = 0x0C;  // 16550: FIFO below trigger, line quiet
inline constexpr uint8_t kIirTransmitterEmpty = 0x02;
inline constexpr uint8_t kIirModemStatus = 0x00;
inline constexpr uint8_t kIirCauseMask = 0x0F;
inline constexpr uint8_t kIirFifosEnabled = 0xC0;  // 16550 with its FIFOs on

// FCR (16550, write-only at offset 2).
inline constexpr uint8_t kFcrEnable = 0x01;
inline constexpr uint8_t kFcrClearReceive = 0x02;
inline constexpr uint8_t kFcrClearTransmit = 0x04;
inline constexpr uint8_t kFcrTriggerMask = 0xC0;  // receive trigger: 1, 4, 8 or 14 bytes

// LCR.
inline constexpr uint8_t kLcrWordLengthMask = 0x03;  // 5 + value data bits
inline constexpr uint8_t kLcrTwoStopBits = 0x04;     // 1.5 with 5 data bits
inline constexpr uint8_t kLcrParityEnable = 0x08;
inline constexpr uint8_t kLcrEvenParity = 0x10;
inline constexpr uint8_t kLcrStickParity =
    0x20;                                   // parity bit fixed: mark when odd, space when even
inline constexpr uint8_t kLcrBreak = 0x40;  // holds the line in the spacing state
inline constexpr uint8_t kLcrDivisorLatch = 0x80;  // DLAB: offsets 0 and 1 reach the divisor

// MCR.
inline constexpr uint8_t kMcrDtr = 0x01;
inline constexpr uint8_t kMcrRts = 0x02;
inline constexpr uint8_t kMcrOut1 = 0x04;
inline constexpr uint8_t kMcrOut2 = 0x08;  // on the PC: connects the UART's INTR to the IRQ line
inline constexpr uint8_t kMcrLoopback = 0x10;
inline constexpr uint8_t kMcrWritable = 0x1F;

// LSR.
inline constexpr uint8_t kLsrDataReady = 0x01;
inline constexpr uint8_t kLsrOverrun = 0x02;
inline constexpr uint8_t kLsrParityError = 0x04;
inline constexpr uint8_t kLsrFramingError = 0x08;
inline constexpr uint8_t kLsrBreak = 0x10;
inline constexpr uint8_t kLsrErrors = 0x1E;            // cleared by reading LSR
inline constexpr uint8_t kLsrHoldingEmpty = 0x20;      // THRE: THR (or the transmit FIFO) is empty
inline constexpr uint8_t kLsrTransmitterEmpty = 0x40;  // TEMT: THR and the shift register empty
inline constexpr uint8_t kLsrFifoError = 0x80;         // 16550: an error anywhere in the FIFO

// MSR: bits 0-3 say what changed since the last read (cleared by reading), 4-7 the lines.
inline constexpr uint8_t kMsrDeltaCts = 0x01;
inline constexpr uint8_t kMsrDeltaDsr = 0x02;
inline constexpr uint8_t kMsrTrailingRing = 0x04;  // ring indicator went from on to off
inline constexpr uint8_t kMsrDeltaCarrier = 0x08;
inline constexpr uint8_t kMsrDeltas = 0x0F;
inline constexpr uint8_t kMsrCts = 0x10;
inline constexpr uint8_t kMsrDsr = 0x20;
inline constexpr uint8_t kMsrRing = 0x40;
inline constexpr uint8_t kMsrCarrier = 0x80;

// The PC's UART clock: 1.8432 MHz, divided by 16 per bit.
inline constexpr uint32_t kBaseBitsPerSecond = 115200;
inline constexpr int kFifoDepth = 16;

}  // namespace varlisk::uart
