  map    \[[pt]{9}\]
