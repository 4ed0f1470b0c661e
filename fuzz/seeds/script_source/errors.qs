int x = ; int y[ ; struct { ; x ? y: z; a * -b; f(1; ++x; inherited; "unterminated
