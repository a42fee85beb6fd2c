  map \[[dc]{9}\]
