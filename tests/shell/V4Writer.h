// Writes version-4 grating files for the tests; the program itself never writes them.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "DocumentFixtures.h"

namespace v4fix {

using docfix::Bytes;

// Takes 16 bytes in the file: the header and three 32-bit integers.
struct SelRecord {
  std::uint32_t header;  // 4 bytes the reader skips
  int type, entry, link;
};

struct V4File {
  double substrateN = 1.5, substrateK = 0.01, superstrateN = 1.0, period = 0.8, periodY = 0.6;
  double alpha = 1, beta = 2, wavelength = 0.55, phi = 3, theta = 4;
  // v1 to v4 each go into the file twice, and the two copies differ (11 and 111, say), so a test
  // can tell which one was read.
  double v1First = 11, v1 = 111, v3First = 33, v3 = 333;
  int v2First = 22, v2 = 222, v4First = 44, v4 = 444;
  double alphaInc = 0.5, betaInc = 0.25, phiInc = 0.125, thetaInc = 2;
  int ordersInc = 2, orders = 7, ordersStart = 1, ordersStop = 9;
  double alphaStart = 5, betaStart = 6, phiStart = 7, thetaStart = 8;
  double alphaStop = 50, betaStop = 60, phiStop = 70, thetaStop = 80;
  int varyPhi = 1, varyAlpha = 0, varyBeta = 1, varyTheta = 1, varyOrders = 0;
  int cells = 3, version = 3, layers = 1;
  // One 1-D layer: no Y transition, one X transition at 0.4, cells (n, k).
  std::vector<double> layerData = {0, 13, 0.3, 0, 0, 1, 1, 0, 0.4, 1, 1.45, 0, 2.0, 0.1,
                                   0, 0, 0, 0, 0, 0};
  std::vector<SelRecord> sel = {{0xDEADBEEF, 2, 4, -1}, {0x01020304, 9, 3, -2},
                                {0xFFFFFFFF, 6, 1, 10}};
  std::vector<int> linkIds = {5, 6};

  Bytes Write() const {
    using namespace docfix;
    Bytes b;
    // Both lambdas advance this one counter before writing, so every filler is distinct: the
    // doubles run from 1001 to 1018 and the integers from 1019 to 1031. A filler read as a real
    // field is then easy to recognise.
    double junk = 1000;  // the unread values U1..U18, I1..I13
    auto u = [&] { PutDouble(b, junk += 1); };
    auto i = [&] { PutI32(b, static_cast<int>(junk += 1)); };
    for (double v : {substrateN, substrateK, superstrateN, period, periodY, alpha, beta})
      PutDouble(b, v);
    u();
    PutDouble(b, wavelength);
    PutDouble(b, phi);
    u();
    PutDouble(b, theta);
    u();
    PutDouble(b, v1First);
    PutI32(b, v2First);
    PutDouble(b, v3First);
    PutI32(b, v4First);
    PutDouble(b, alphaInc);
    PutDouble(b, betaInc);
    u(), u(), u();
    PutI32(b, ordersInc);
    PutDouble(b, phiInc);
    u();
    PutDouble(b, thetaInc);
    u();
    PutI32(b, orders);
    PutDouble(b, alphaStart);
    PutDouble(b, betaStart);
    u(), u(), u();
    PutI32(b, ordersStart);
    PutDouble(b, phiStart);
    u();
    PutDouble(b, thetaStart);
    u();
    PutDouble(b, alphaStop);
    PutDouble(b, betaStop);
    u(), u(), u();
    PutI32(b, ordersStop);
    PutDouble(b, phiStop);
    u();
    PutDouble(b, thetaStop);
    u();
    PutI32(b, varyPhi);
    PutI32(b, varyAlpha);
    PutI32(b, varyBeta);
    i(), i();
    PutI32(b, varyTheta);
    PutI32(b, varyOrders);
    i(), i(), i(), i(), i();
    PutI32(b, cells);
    i(), i();
    PutI32(b, version);
    PutI32(b, layers);
    i(), i(), i(), i();
    // The second copies come in the order v2, v4, v1, v3, unlike the first ones. With v3 the part
    // of fixed size ends, after 468 bytes.
    PutI32(b, v2);
    PutI32(b, v4);
    PutDouble(b, v1);
    PutDouble(b, v3);
    // The count has 16 bits, so more than 65535 elements would wrap it and it would no longer
    // match the doubles that follow. The default 20 elements take 2 + 160 bytes.
    Put16(b, static_cast<std::uint16_t>(layerData.size()));
    for (double v : layerData) PutDouble(b, v);
    // With version 2 or lower the file ends after the layer data, at 630 bytes with the default
    // data; version 3 adds both lists and reaches 690.
    if (version > 2) {
      Put16(b, static_cast<std::uint16_t>(sel.size()));
      for (const auto& s : sel) {
        Put32(b, s.header);
        PutI32(b, s.type);
        PutI32(b, s.entry);
        PutI32(b, s.link);
      }
      // Written even when linkIds is empty, as a zero count.
      Put16(b, static_cast<std::uint16_t>(linkIds.size()));
      for (int id : linkIds) PutI32(b, id);
    }
    return b;
  }
};

}  // namespace v4fix
