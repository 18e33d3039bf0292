10 REM Waits for a key, shows its code and keeps it at &8000
20 MODE 1:PRINT "READY FOR";" A KEY"
30 a$="":WHILE a$="":a$=INKEY$:WEND
40 POKE &8000,ASC(a$)
50 PRINT "KEY CODE";ASC(a$)
