// Results of the solver entries (SolveGrating1D, SolveCrossedGrating) besides 0 and the
// integration's own codes (-1 step size underflow, 2 too many steps), shared with the
// run drivers so that they can tell the cases apart.
#pragma once

// An argument that describes no computable problem (a wavelength, period, angle or index
// that is no finite number, an angle of incidence of 90 degrees or more either way or one
// whose incident wave has no normal wave number in the precision, a superstrate index not
// above 0, an absorbing substrate of negative index, a negative length, a period of 0,
// wave numbers beyond the range of the type, a layer without blocks, a layer whose
// Fourier matrix is singular even in quad-double: 1-D in TM or conical incidence, crossed
// in any):
// nothing was computed, and the message hook has said why.
inline constexpr int kSolverBadArgument = -4;

// The stop request (SolverStopRequested, MessagePump.h) ended the point inside a long
// loop (the steps of an integration, the sub-layers of a layer): nothing was computed
// and no message was shown. COdeIntegrate and the 1-D cores return it as well.
inline constexpr int kSolverStopped = -5;

// A core met a layer whose Fourier matrices its precision does not carry but a wider type
// may (FourierMatrixCheck.h): the entry solves the point again in the wider type. The
// entries never return it.
inline constexpr int kSolverWiderType = -6;
