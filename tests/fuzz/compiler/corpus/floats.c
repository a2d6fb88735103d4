/* Combines float and double arithmetic with suffixed, exponent and leading-point constants. */
float a = 1.5f, b = 1e10; double c = .5e-3L;
int fl(float x) { double y = x * a - c / b; return y > 0 && x != 0.0; }
