  map \[(ddrc){15}dd[dr][rc]\]
