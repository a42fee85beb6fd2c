zarvin -V
