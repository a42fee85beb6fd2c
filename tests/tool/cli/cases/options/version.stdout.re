zarvin [0-9].*
