use two.zrv
zarvin -lv two.zrv
