int f( { int = ; return x +; } } 0x 09 1e "unterminated
'ab' @ $ int int a[0]; struct s { int a:17; } register y;
