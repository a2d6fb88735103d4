/* Shares one branch between 2 and 5; case 100 falls into default. */
int sw(int k) { switch (k) { case 1: return 10; case 2: case 5: k++; break; case 100: k--;
 default: k = 0; } switch ((char)k) { case 'a': return 1; } return k; }
