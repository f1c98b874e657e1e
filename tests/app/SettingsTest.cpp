// The settings kept between runs: RegRead, RegWrite and the window they restore.
