# Puts the rules of STYLE into the HTML page PAGE, in a style element at
# the end of its head, after the renderer's own: the page stays one file
# that reads the same wherever it is opened from. Run with cmake -P.
file(READ "${PAGE}" page)
file(READ "${STYLE}" style)
string(FIND "${page}" "</head>" at)
if(at EQUAL -1)
  message(FATAL_ERROR "${PAGE} has no </head>")
endif()
string(REPLACE "</head>" "<style>\n${style}</style>\n</head>" page "${page}")
file(WRITE "${PAGE}" "${page}")
