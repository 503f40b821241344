namespace brevora {}
