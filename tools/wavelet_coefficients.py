#!/usr/bin/env python3
"""Writes src/imaging/wavelet_coefficients.h: the Daubechies and Coiflet filter
coefficients, derived here from their defining equations in 120-digit
arithmetic (mpmath), so the table can be checked and regenerated.

Daubechies order N (2N taps): the extremal-phase factor of the half-band
polynomial, (1 + w)^N times (1 - z w) over the roots z of
sum_k C(N - 1 + k, k) y^k inside the unit circle (y = (2 - z - 1/z) / 4),
scaled to a coefficient sum of sqrt 2.

Coiflet order K (6K taps, indices -2K .. 4K - 1): orthonormal to even
shifts, 2K vanishing wavelet moments and scaling moments 1 .. 2K - 1 about
0, coefficient sum sqrt 2; solved by Gauss-Newton from starting points near
the published values, then scaled by sqrt 2 (coefficient sum 2).

Usage: tools/wavelet_coefficients.py > src/imaging/wavelet_coefficients.h
"""
import mpmath as mp

mp.mp.dps = 120
DAUBECHIES_ORDERS = 38

# Starting points for the Coiflet solver (coefficient sum sqrt 2, index -2K
# first); the solver moves each by far less than its size.
COIFLET_STARTS = {
    1: [-0.0727326195128539, 0.3378976624578092, 0.8525720202122554, 0.38486484686420286,
        -0.0727326195128539, -0.01565572813546454],
    2: [0.016387336463522112, -0.04146493678175915, -0.06737255472196302, 0.3861100668211622,
        0.8127236354455423, 0.41700518442169254, -0.0764885990783064, -0.0594344186464569,
        0.023680171946334084, 0.0056114348193944995, -0.0018232088707029932,
        -0.0007205494453645122],
    3: [-0.003793512864491014, 0.007782596427325418, 0.023452696141836267, -0.0657719112818555,
        -0.06112339000267287, 0.4051769024096169, 0.7937772226256206, 0.42848347637761874,
        -0.07179982161931202, -0.08230192710688598, 0.03455502757306163, 0.015880544863615904,
        -0.00900797613666158, -0.0025745176887502236, 0.0011175187708906016,
        0.0004662169601128863, -7.098330313814125e-05, -3.459977283621256e-05],
    4: [0.0008923136685823146, -0.0016294920126017326, -0.0073461663276420935,
        0.016068943964776348, 0.026682300156053072, -0.08126669968087875, -0.05607731331675481,
        0.41530840703043026, 0.782238930920499, 0.4343860564914685, -0.06662747426342504,
        -0.09622044203398798, 0.03933442712333749, 0.025082261844864097, -0.015211731527946259,
        -0.00565828668661072, 0.003751436157278457, 0.0012665619292989445,
        -0.0005890207562443383, -0.00025997455248771324, 6.233903446100713e-05,
        3.1229875865345646e-05, -3.2596802368833675e-06, -1.7849850030882614e-06],
    5: [-0.00021208083980379827, 0.00035858968789573785, 0.0021782363581090178,
        -0.004159358781386048, -0.010131117519849788, 0.023408156785839195, 0.02816802897093635,
        -0.09192001055969624, -0.05204316317624377, 0.4215662066908515, 0.7742896036529562,
        0.4379916261718371, -0.06203596396290357, -0.10557420870333893, 0.0412892087501817,
        0.03268357426711183, -0.01976177894257264, -0.009164231162481846, 0.006764185448053083,
        0.0024333732126576722, -0.0016628637020130838, -0.0006381313430451114,
        0.00030225958181306315, 0.00014054114970203437, -4.134043227251251e-05,
        -2.1315026809955787e-05, 3.7346551751414047e-06, 2.0637618513646814e-06,
        -1.6744288576823017e-07, -9.517657273819165e-08],
}


def poly_mul(p, q):
    r = [mp.mpc(0)] * (len(p) + len(q) - 1)
    for i, a in enumerate(p):
        for j, b in enumerate(q):
            r[i + j] += a * b
    return r


def daubechies(n):
    if n == 1:
        return [1 / mp.sqrt(2)] * 2
    half_band = [mp.binomial(n - 1 + k, k) for k in range(n)]
    roots = mp.polyroots(list(reversed(half_band)), maxsteps=2000, extraprec=2000)
    poly = [mp.mpc(1)]
    for _ in range(n):
        poly = poly_mul(poly, [1, 1])
    for y in roots:
        b = 2 - 4 * y
        d = mp.sqrt(b * b - 4)
        z = (b + d) / 2
        if abs(z) >= 1:
            z = (b - d) / 2
        poly = poly_mul(poly, [1, -z])
    h = [mp.re(c) for c in poly]
    total = sum(h)
    return [c * mp.sqrt(2) / total for c in h]


def coiflet_equations(h, k):
    taps = 6 * k
    index = [t - 2 * k for t in range(taps)]
    eq = [sum(h[t] * h[t + 2 * l] for t in range(taps - 2 * l)) - (1 if l == 0 else 0)
          for l in range(3 * k)]
    eq += [sum((-1) ** (n % 2) * mp.mpf(n) ** l * h[t] for t, n in enumerate(index))
           for l in range(2 * k)]
    eq += [sum(mp.mpf(n) ** l * h[t] for t, n in enumerate(index)) for l in range(1, 2 * k)]
    eq.append(sum(h) - mp.sqrt(2))
    return eq


def coiflet(k):
    h = [mp.mpf(v) for v in COIFLET_STARTS[k]]
    step = mp.mpf(10) ** -40
    for _ in range(20):
        f = coiflet_equations(h, k)
        if max(abs(v) for v in f) < mp.mpf(10) ** -70:
            break
        jac = mp.matrix(len(f), len(h))
        for j in range(len(h)):
            moved = list(h)
            moved[j] += step
            fj = coiflet_equations(moved, k)
            for i in range(len(f)):
                jac[i, j] = (fj[i] - f[i]) / step
        delta = mp.lu_solve(jac.T * jac, jac.T * mp.matrix(f))
        h = [h[j] - delta[j] for j in range(len(h))]
    assert max(abs(v) for v in coiflet_equations(h, k)) < mp.mpf(10) ** -60
    return [c * mp.sqrt(2) for c in h]


def emit(name, values):
    print(f"inline constexpr std::array<double, {len(values)}> {name} = {{")
    text = [mp.nstr(v, 21, min_fixed=0, max_fixed=0) + "," for v in values]
    for i in range(0, len(text), 3):
        print("    " + " ".join(text[i:i + 3]))
    print("};")


def main():
    print("#pragma once")
    print()
    print("// Generated by tools/wavelet_coefficients.py: Daubechies and Coiflet filter")
    print("// coefficients computed from their defining equations. Do not edit.")
    print()
    print("#include <array>")
    print()
    print("namespace kv::detail {")
    print()
    print("// Daubechies order N (2N taps, coefficient sum sqrt 2) starts at N (N - 1).")
    emit("kDaubechies", [c for n in range(1, DAUBECHIES_ORDERS + 1) for c in daubechies(n)])
    print()
    print("// Coiflet order K (6K taps, coefficient sum 2) starts at 3K (K - 1).")
    emit("kCoiflet", [c for k in range(1, 6) for c in coiflet(k)])
    print()
    print("}  // namespace kv::detail")


if __name__ == "__main__":
    main()
